/*
 * Exports RunConv55 with its parameter blob size as a converter entry.
 */
#include "conv55/conv55.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv55::RunConv55, sizeof(qv::conv55::Conv55Blob));
