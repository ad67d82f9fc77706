/*
 * A frame whose flag decides, through a widget attribute, whether clicks reach it.
 */
#include "foundation/ui/controls/HeaderBox.h"

HeaderBox::HeaderBox(QWidget* parent) : QFrame(parent)
{
    setIsEnabled(false);
}

void HeaderBox::setIsEnabled(bool enabled)
{
    m_enabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}
