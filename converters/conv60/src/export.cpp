/*
 * Hands RunConv60 and the byte size of Conv60Blob to the kit's export macro.
 */
#include "conv60/blob.h"
#include "conv60/conv60.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv60::RunConv60, sizeof(qv::conv60::Conv60Blob));
