/*
 * Exports RunConv54 through QV_CONVERTER_EXPORT, passing along the size of Conv54Blob.
 */
#include "conv54/conv54.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv54::RunConv54, sizeof(qv::conv54::Conv54Blob));
