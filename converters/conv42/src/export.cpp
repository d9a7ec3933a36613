/*
 * Exports RunConv42 as the module's converter with the Conv42 blob's size.
 */
#include "conv42/blob.h"
#include "conv42/conv42.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv42::RunConv42, sizeof(qv::conv42::Conv42Blob));
