#include "AnnotateFont.h"

#include "VeskFonts.h"
#include "Zovodazarize.h"

QFont AnnotateFont::dft_menuFont()
{
    return VeskFonts::fontNamed(Zovodazarize::annotationFont(), 14);
}
