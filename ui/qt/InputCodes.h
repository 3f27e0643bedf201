#pragma once

#include <QByteArray>

class QPlainTextEdit;

// The input box's text as the conversion takes it: the codes the system's 8-bit encoding
// gives for it (as toLocal8Bit() gives them), every hard line break as CR LF.
QByteArray inputCodes(const QPlainTextEdit &memo);
