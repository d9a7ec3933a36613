/*
 * Exports RunConv40 as the module's converter with the Conv40 blob's size.
 */
#include "conv40/blob.h"
#include "conv40/conv40.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv40::RunConv40, sizeof(qv::conv40::Conv40Blob));
