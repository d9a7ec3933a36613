// The document's life cycle; filled in as the song model lands.
#include "songmodel/doc.h"
