/*
 * Asks the appearance table for the font's name on each call.
 */
#include "annotate/AnnotateFont.h"

#include "foundation/ui/VeskFonts.h"
#include "foundation/ui/Zovodazarize.h"

QFont AnnotateFont::dft_menuFont()
{
    return VeskFonts::fontNamed(Zovodazarize::annotationFont(), 14);
}
