#include "conv51/blob.h"
#include "conv51/conv51.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv51::RunConv51, sizeof(qv::conv51::Conv51Blob));
