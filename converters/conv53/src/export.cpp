/*
 * Exports RunConv53 through QV_CONVERTER_EXPORT, passing along the size of Conv53Blob.
 */
#include "conv53/blob.h"
#include "conv53/conv53.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv53::RunConv53, sizeof(qv::conv53::Conv53Blob));
