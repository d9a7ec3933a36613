/*
 * Exports RunConv49 together with the size of its blob.
 */
#include "conv49/conv49.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv49::RunConv49, sizeof(qv::conv49::Conv49Blob));
