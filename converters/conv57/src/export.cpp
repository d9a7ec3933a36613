#include "conv57/conv57.h"
#include "convkit/export.h"

QV_CONVERTER_EXPORT(qv::conv57::RunConv57, sizeof(qv::conv57::Conv57Blob));
