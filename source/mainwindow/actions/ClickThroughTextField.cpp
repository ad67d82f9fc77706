/*
 * Builds a label that lets mouse events through, its child widgets included.
 */
#include "mainwindow/actions/ClickThroughTextField.h"

ClickThroughTextField::ClickThroughTextField(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
