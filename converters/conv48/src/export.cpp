/*
 * Exports RunConv48 as the converter entry, with the Conv48 blob size.
 */
#include "conv48/conv48.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv48::RunConv48, sizeof(qv::conv48::Conv48Blob));
