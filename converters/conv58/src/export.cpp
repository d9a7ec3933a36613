/*
 * Exports RunConv58 as a converter, together with its parameter blob's size.
 */
#include "conv58/blob.h"
#include "conv58/conv58.h"
#include "convkit/export.h"

// That size is the 10 bytes asserted in blob.h.
QV_CONVERTER_EXPORT(qv::conv58::RunConv58, sizeof(qv::conv58::Conv58Blob));
