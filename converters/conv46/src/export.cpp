/*
 * Exports RunConv46 as the converter entry, with the Conv46 blob size.
 */
#include "conv46/blob.h"
#include "conv46/conv46.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv46::RunConv46, sizeof(qv::conv46::Conv46Blob));
