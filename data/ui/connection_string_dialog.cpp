/*
 * Converts between a connection string and its parts, and edits the parts in a dialog.
 * BuildConnectionString writes key=value pairs for the chosen kind, and SplitConnectionString
 * reads them back through TConnectionString::parse. The dialog splits its starting text, shows one
 * page per kind and rebuilds the string from the widgets on every change, showing it with secrets
 * masked. EditConnectionString runs the dialog and returns the rebuilt string on OK.
 */
#include "data/ui/connection_string_dialog.h"
#include "foundation/ui/com_panel.h"
#include "platform/core/error.h"
#include "platform/core/secrets.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

QString BuildConnectionString(const TConnectionStringParts& p)
{
    QList<QPair<QString, QString>> items;
    auto add = [&items](const char* key, const QString& value) {
        // Empty values are left out entirely; an empty password writes no Password key.
        if (!value.isEmpty())
            items.append({QString::fromLatin1(key), value});
    };
    switch (p.kind) {
    case TDbKind::SQLite:
        add("Provider", QStringLiteral("SQLite"));
        add("Data Source", p.file);
        break;
    case TDbKind::ODBC:
        add("Provider", QStringLiteral("MSDASQL"));
        add("DSN", p.dsn);
        add("User ID", p.user);
        add("Password", p.password);
        break;
    case TDbKind::PostgreSQL:
    // Unknown is written as PostgreSQL, the same way SplitConnectionString reads it.
    case TDbKind::Unknown:
        add("Provider", QStringLiteral("PostgreSQL"));
        add("Data Source", p.host);
        // A port of 0 or less writes no Port key.
        if (p.port > 0)
            add("Port", QString::number(p.port));
        add("Initial Catalog", p.database);
        add("User ID", p.user);
        add("Password", p.password);
        break;
    }
    // Quoting as the parser reads it back.
    QStringList parts;
    for (const auto& [key, v] : items) {
        QString value = v;
        // A value containing a separator or a quote, or with edge spaces, is wrapped in double
        // quotes with inner double quotes doubled; for example, p"q;r becomes Password="p""q;r".
        if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\''))
            || value != value.trimmed())
            value = QLatin1Char('"') + value.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        parts << key + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(';'));
}

TConnectionStringParts SplitConnectionString(const QString& text)
{
    const TConnectionString cs = TConnectionString::parse(text);
    const TConnectionParams params = cs.params();
    TConnectionStringParts p;
    // Unknown reads as PostgreSQL, so every string lands on one of the dialog's three pages.
    p.kind = params.kind == TDbKind::Unknown ? TDbKind::PostgreSQL : params.kind;
    p.user = params.user;
    p.password = params.password;
    switch (p.kind) {
    case TDbKind::SQLite: p.file = params.database; break;
    // For ODBC the DSN key wins; without one, the parsed database name stands in as the DSN.
    case TDbKind::ODBC: p.dsn = cs.value({"DSN"}).isEmpty() ? params.database : cs.value({"DSN"}); break;
    default:
        p.host = params.host;
        p.database = params.database;
        // Without a port in the string, the field keeps its default of 5432.
        if (params.port > 0)
            p.port = params.port;
        break;
    }
    return p;
}

QString TestConnectionString(const QString& text)
{
    try {
        TSqlDatabase db;
        db.setConnectionString(text);
        db.open();
        const bool ok = db.connected();
        db.close();
        // A database that opens without reporting a connection gives "Нет соединения".
        return ok ? QString() : QStringLiteral("Нет соединения");
    } catch (const EQnError& e) {
        // The error text goes through maskSecrets before it is returned, so passwords in it are
        // not shown.
        return maskSecrets(e.message());
    }
}

TfrmConnectionString::TfrmConnectionString(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Строка подключения"));
    resize(460, 300);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("Файл SQLite"), QStringLiteral("Сервер PostgreSQL"),
                      QStringLiteral("Источник данных ODBC")});
    top->addRow(QStringLiteral("Вид"), m_kind);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    auto* sqlite = new QWidget;
    auto* sl = new QFormLayout(sqlite);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(sqlite);
    auto* browse = new QPushButton(QStringLiteral("..."), sqlite);
    browse->setFixedWidth(30);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    sl->addRow(QStringLiteral("Файл"), fileRow);
    m_pages->addWidget(sqlite);

    auto* pg = new QWidget;
    auto* pl = new QFormLayout(pg);
    m_host = new QLineEdit(pg);
    m_port = new QSpinBox(pg);
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_database = new QLineEdit(pg);
    pl->addRow(QStringLiteral("Сервер"), m_host);
    pl->addRow(QStringLiteral("Порт"), m_port);
    pl->addRow(QStringLiteral("База данных"), m_database);
    m_pages->addWidget(pg);

    auto* odbc = new QWidget;
    auto* ol = new QFormLayout(odbc);
    m_dsn = new QLineEdit(odbc);
    ol->addRow(QStringLiteral("Источник данных (DSN)"), m_dsn);
    m_pages->addWidget(odbc);
    layout->addWidget(m_pages);

    auto* login = new QFormLayout;
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    login->addRow(QStringLiteral("Пользователь"), m_user);
    login->addRow(QStringLiteral("Пароль"), m_password);
    m_result = new QLineEdit(this);
    m_result->setReadOnly(true);
    login->addRow(QStringLiteral("Строка"), m_result);
    layout->addLayout(login);
    auto* test = new QPushButton(QStringLiteral("Проверить соединение"), this);
    layout->addWidget(test, 0, Qt::AlignLeft);
    layout->addStretch(1);
    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);

    const TConnectionStringParts p = SplitConnectionString(text);
    // The combo order is SQLite 0, PostgreSQL 1, ODBC 2; parts() uses the same mapping back.
    const int page = p.kind == TDbKind::SQLite ? 0 : p.kind == TDbKind::ODBC ? 2 : 1;
    m_kind->setCurrentIndex(page);
    m_pages->setCurrentIndex(page);
    m_file->setText(p.file);
    m_host->setText(p.host);
    m_port->setValue(p.port);
    m_database->setText(p.database);
    m_dsn->setText(p.dsn);
    m_user->setText(p.user);
    m_password->setText(p.password);
    // The string is shown once here, because the change signals are connected only after the
    // widgets are filled.
    showResult();

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_pages->setCurrentIndex(i);
        // A file needs no login.
        m_user->setEnabled(i != 0);
        m_password->setEnabled(i != 0);
        showResult();
    });
    // Set directly, because the initial setCurrentIndex came before the combo's signal was
    // connected.
    m_user->setEnabled(page != 0);
    m_password->setEnabled(page != 0);
    for (QLineEdit* e : {m_file, m_host, m_database, m_dsn, m_user, m_password})
        connect(e, &QLineEdit::textChanged, this, [this] { showResult(); });
    connect(m_port, &QSpinBox::valueChanged, this, [this] { showResult(); });
    connect(browse, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(test, &QPushButton::clicked, this, [this] { testConnection(); });
}

TConnectionStringParts TfrmConnectionString::parts() const
{
    TConnectionStringParts p;
    const int i = m_kind->currentIndex();
    p.kind = i == 0 ? TDbKind::SQLite : i == 2 ? TDbKind::ODBC : TDbKind::PostgreSQL;
    p.file = m_file->text().trimmed();
    p.host = m_host->text().trimmed();
    p.port = m_port->value();
    p.database = m_database->text().trimmed();
    p.dsn = m_dsn->text().trimmed();
    // Every field is read whatever the kind, and Build uses only those of the kind. User and
    // password are dropped for SQLite, and the password is not trimmed.
    if (i != 0) {
        p.user = m_user->text().trimmed();
        p.password = m_password->text();
    }
    return p;
}

void TfrmConnectionString::showResult()
{
    m_result->setText(maskSecrets(connectionString()));
}

void TfrmConnectionString::chooseFile()
{
    UiFileRequest request;
    request.caption = QStringLiteral("Файл базы данных");
    request.filter = QStringLiteral("Базы SQLite|*.db;*.sqlite;*.sqlite3|Все файлы|*.*");
    request.fileName = m_file->text();
    // The file field changes only when the file request succeeds.
    if (uiService().openFile(request))
        m_file->setText(request.fileName);
}

void TfrmConnectionString::testConnection()
{
    // The string tested is the one built from the current widgets, not the starting text.
    const QString error = TestConnectionString(connectionString());
    if (error.isEmpty())
        uiService().showMessage(QStringLiteral("Успешное соединение"));
    else
        uiService().error(error);
}

bool EditConnectionString(QString& text, QWidget* parent)
{
    TfrmConnectionString dialog(text, parent);
    // On cancel, text is left unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.connectionString();
    return true;
}
