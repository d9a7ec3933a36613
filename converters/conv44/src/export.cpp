/*
 * Passes RunConv44 and the byte size of Conv44Blob to the converter export macro.
 */
#include "conv44/blob.h"
#include "conv44/conv44.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv44::RunConv44, sizeof(qv::conv44::Conv44Blob));
