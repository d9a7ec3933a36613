/*
 * Exports RunConv56 with its parameter blob size as a converter entry.
 */
#include "conv56/conv56.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv56::RunConv56, sizeof(qv::conv56::Conv56Blob));
