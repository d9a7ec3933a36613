/*
 * Hands RunConv59 and the byte size of Conv59Blob to the kit's export macro.
 */
#include "conv59/blob.h"
#include "conv59/conv59.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv59::RunConv59, sizeof(qv::conv59::Conv59Blob));
