/*
 * Exports RunConv38 as the converter's entry, with its blob size.
 */
#include "conv38/blob.h"
#include "conv38/conv38.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv38::RunConv38, sizeof(qv::conv38::Conv38Blob));
