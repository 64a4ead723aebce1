#include "app/WindowApplication.h"

#include "widgets/QtTexts.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kelvo {
namespace {

// A message of Qt's, kept with copies of its context.
struct THeldMessage {
    QtMsgType Type;
    QByteArray File;
    int Line;
    QByteArray Function;
    QByteArray Category;
    QString Text;
};

std::vector<THeldMessage> HeldMessages;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Qt gives up: no platform of the window system could start, and it
        // would abort next.
        std::fputs(QStringLiteral("kelvo32: окну нужен рабочий стол, а его здесь нет; без окна копию делают ключи "
                                  "(см. kelvo32 --help)\n")
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        std::fflush(stderr);
        std::_Exit(64);
    }
    HeldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv)
{
    // What Qt says while it connects to the desktop is held back until it
    // is known whether there is one.
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const THeldMessage& message : HeldMessages)
        qt_message_output(message.Type,
                          QMessageLogContext(message.File.constData(), message.Line, message.Function.constData(),
                                             message.Category.constData()),
                          message.Text);
    HeldMessages.clear();

    UseRussianQtTexts(*application);
    // The menu entry's id, by which a desktop matches the window to its
    // entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVO_APP_ID));
    return application;
}

} // namespace kelvo
