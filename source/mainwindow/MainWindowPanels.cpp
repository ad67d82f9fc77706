/*
 * Holds the one set of panel factories, built on first use.
 */
#include "mainwindow/MainWindowPanels.h"

MainWindowPanels& MainWindowPanels::factories()
{
    static MainWindowPanels panels;
    return panels;
}
