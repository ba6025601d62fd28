#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The main window's hidden debug corner: a left click on `panel` within 10 pixels of its
// top-left corner runs `abre` once the password guard lets in (at once in debug mode).
// The filter is a child of the panel.
void InstalaEsquinaDebug(QWidget *panel, std::function<void()> abre);
