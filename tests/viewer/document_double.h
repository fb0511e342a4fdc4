/*
 * Implements IQnLayoutHost for the viewer tests. The constructor fills two memory tables with
 * numbered ID and Name records and wraps each in a meta source found by its caption. It also
 * registers Pascal scripts A, B and C and two SQL scripts by caption. The Layout* overrides hand
 * out these public members directly, so a test that reaches into them and the layout code work on
 * the same objects.
 */
#pragma once
// A stand-in for the document window: the owner of the visualizers, the
// document's scripts, SQL scripts and meta sources over memory tables.
#include "data/sql_script.h"
#include "foundation/bitmaps_bin.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/mem_table.h"
#include "viewer/container_list.h"
#include "viewer/layout_page_control.h"

#include <QWidget>
#include <memory>

namespace vesk::test {

class DocumentDouble : public IQnLayoutHost
{
public:
    DocumentDouble()
    {
        // Records get IDs 1 to 4 in this order, so the goods read Стол=1, Стул=2, Шкаф=3, Полка=4.
        fill(goods, {"Стол", "Стул", "Шкаф", "Полка"});
        fill(clients, {"Иванов", "Петров"});
        addSource(goods, QStringLiteral("Товары"));
        addSource(clients, QStringLiteral("Клиенты"));
        // A, B, C is the document order that the script drop-downs follow.
        for (const char* name : {"A", "B", "C"})
            scripts.AddScript(QString::fromLatin1(name));
        for (const char* caption : {"Очистить", "Пересчитать"}) {
            auto script = std::make_unique<TQnSQLScript>();
            script->setSQLCaption(QString::fromUtf8(caption));
            sqlScripts.Add(std::move(script));
        }
        owner.resize(800, 600);
    }

    // Returns null when no source has that caption.
    TQnMetaSource* source(const QString& caption) const { return sources.FindByCaption(caption); }

    QWidget* LayoutOwnerForm() override { return &owner; }
    TQnMetaScript* LayoutMetaScript() override { return &scripts; }
    TQnSQLScriptList* LayoutSQLScriptList() override { return &sqlScripts; }
    TQnMetaSourceList* LayoutMetaSourceList() override { return &sources; }
    TQnContainerList* LayoutContainerList() override { return &containers; }

    // The tables are declared before the sources, so the sources, which read from them, are
    // destroyed while the tables still exist.
    TMemTable goods;
    TMemTable clients;
    TQnBitmapsBin bin;
    TQnMetaScript scripts;
    TQnSQLScriptList sqlScripts;
    TQnMetaSourceList sources;
    TQnContainerList containers;
    QWidget owner;

private:
    static void fill(TMemTable& table, std::initializer_list<const char*> names)
    {
        table.fieldDefs().add("ID", TFieldType::ftInteger);
        table.fieldDefs().add("Name", TFieldType::ftString, 30);
        // Fields are defined before the data set is created; records then get IDs counting from 1,
        // and first() leaves the cursor on the first record.
        table.createDataSet();
        int id = 0;
        for (const char* name : names)
            table.appendRecord({++id, QString::fromUtf8(name)});
        table.first();
    }
    void addSource(TMemTable& table, const QString& caption)
    {
        // The source is only given its caption and table here; it is not prepared.
        auto* source = new TQnMetaSource;
        source->SetCaption(caption);
        source->setDataSet(&table);
        sources.Add(source);
    }
};

} // namespace vesk::test
