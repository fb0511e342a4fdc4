#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeskViewer"));
    QApplication::setOrganizationName(QStringLiteral("Quenlor"));
    return 0;
}
