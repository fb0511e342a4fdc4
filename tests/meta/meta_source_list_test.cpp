/*
 * Tests TQnMetaSourceList. It numbers the captions and data-set prefixes of new sources. Lookups
 * by caption or name are exact, and Exchange checks the sources it is given. The list saves to and
 * loads from an ini file. It owns its sources: one deleted elsewhere leaves the list, and Clear or
 * a new load frees the rest once each.
 */
#include <gtest/gtest.h>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include "foundation/ini_file.h"
#include "meta/meta_source_list.h"

namespace {

TEST(MetaSourceList, CaptionsAndPrefixes)
{
    TQnMetaSourceList list;
    // CreateSource gives a source a caption without adding it; the unique_ptr frees it.
    EXPECT_EQ(std::unique_ptr<TQnMetaSource>(list.CreateSource())->Caption(), "Источник_0");   // not added
    EXPECT_EQ(list.GetCount(), 0);

    TQnMetaSource* a = list.AddNew();
    TQnMetaSource* b = list.AddNew();
    EXPECT_EQ(a->Caption(), "Источник_0");
    EXPECT_EQ(b->Caption(), "Источник_1");
    // Prefixes are ds_N_ with N one more than the number of sources already listed.
    EXPECT_EQ(a->DataSetPrefix(), "ds_1_");
    EXPECT_EQ(b->DataSetPrefix(), "ds_2_");
    a->SetCaption("Источник_2");
    b->SetCaption("Источник_3");
    // Counting starts at the number of sources and skips taken captions.
    std::unique_ptr<TQnMetaSource> c(list.CreateSource());
    EXPECT_EQ(c->Caption(), "Источник_4");

    // A source with its own prefix keeps it; the number still goes up.
    auto* own = new TQnMetaSource;
    own->SetDataSetPrefix("mine_");
    // A source added with its own prefix keeps it but still counts, so the next AddNew gets ds_4_.
    list.Add(own);
    EXPECT_EQ(own->DataSetPrefix(), "mine_");
    EXPECT_EQ(list.AddNew()->DataSetPrefix(), "ds_4_");

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    // After Clear, numbering starts again at ds_1_.
    EXPECT_EQ(list.AddNew()->DataSetPrefix(), "ds_1_");
}

TEST(MetaSourceList, FindingIsExactAndExchangeChecksItsSources)
{
    TQnMetaSourceList list;
    TQnMetaSource* a = list.AddNew();
    TQnMetaSource* b = list.AddNew();
    a->SetCaption("Клиенты");
    b->SetCaption("");
    b->setObjectName("Orders");
    // Caption lookup is exact, case included.
    EXPECT_EQ(list.FindByCaption("Клиенты"), a);
    EXPECT_EQ(list.FindByCaption("клиенты"), nullptr);
    // IndexOfCaption finds no empty caption, yet FindByCaption("") returns b, whose caption is
    // empty.
    EXPECT_EQ(list.IndexOfCaption(""), -1);
    EXPECT_EQ(list.FindByCaption(""), b);
    // FindByName matches the object name exactly.
    EXPECT_EQ(list.FindByName("Orders"), b);
    EXPECT_EQ(list.FindByName("orders"), nullptr);
    EXPECT_TRUE(list.CaptionExists("Клиенты"));

    // Exchange swaps the positions of a and b; GetCaptions then fills captions and sources in the
    // new order.
    list.Exchange(a, b);
    EXPECT_EQ(list.IndexOf(a), 1);
    QStringList captions;
    std::vector<TQnMetaSource*> sources;
    list.GetCaptions(&captions, &sources);
    EXPECT_EQ(captions, QStringList({"", "Клиенты"}));
    EXPECT_EQ(sources, (std::vector<TQnMetaSource*>{b, a}));

    TQnMetaSource stranger;
    stranger.SetCaption("Чужой");
    try {
        // A null source throws EQnError.
        list.Exchange(a, nullptr);
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Источник не инициализирован");
    }
    try {
        // A source not in the list throws, and the order stays as it was.
        list.Exchange(&stranger, a);
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Источник Чужой не найден в списке");
    }
    EXPECT_EQ(list.IndexOf(a), 1);

    // A source freed elsewhere leaves the list.
    delete a;
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(MetaSourceList, SourcesIniRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("sources.ini");
    TDBConnectEvent connect = [](QObject*, const QString&) {};
    {
        TQnMetaSourceList list;
        for (const char* caption : {"Первый", "Второй", "Третий"}) {
            TQnMetaSource* s = list.AddNew();
            s->SetCaption(QString::fromUtf8(caption));
            // Each SQL names its source's caption, so the loaded order can be checked.
            s->SetSQL({QStringLiteral("SELECT '%1'").arg(s->Caption())});
        }
        list.SaveToFile(file, "MAIN");
    }
    TQnMetaSourceList loaded;
    // The list's events are handed to each source it loads, as the checks below show.
    loaded.SetOnDBConnect(connect);
    loaded.SetOnExecuteScript([](QObject*, const QString&) { return true; });
    loaded.LoadFromFile(file, "MAIN");
    ASSERT_EQ(loaded.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Loaded sources get fresh prefixes ds_1_ to ds_3_ by position.
        EXPECT_EQ(loaded.GetItem(i)->DataSetPrefix(), QStringLiteral("ds_%1_").arg(i + 1));
        EXPECT_TRUE(loaded.GetItem(i)->OnDBConnect());
        EXPECT_TRUE(loaded.GetItem(i)->OnExecuteScriptEvent());
    }
    EXPECT_EQ(loaded.GetItem(1)->Caption(), "Второй");
    EXPECT_EQ(loaded.GetItem(2)->SQL(), QStringList{"SELECT 'Третий'"});

    // Saving two sources over three leaves no third section behind.
    delete loaded.GetItem(2);
    // Saving two sources writes COUNT 2 and removes the section numbered 2 left by the earlier
    // save.
    loaded.SaveToFile(file, "MAIN");
    const TQnIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("MAIN", "COUNT", -1), 2);
    EXPECT_TRUE(ini.SectionExists("MAIN_SECTION_1"));
    EXPECT_FALSE(ini.SectionExists("MAIN_SECTION_2"));

    // Nothing happens without an ini object; a missing section loads nothing.
    loaded.LoadFromIni(nullptr, "MAIN");
    EXPECT_EQ(loaded.GetCount(), 2);
    // A section that isn't there empties the list.
    loaded.LoadFromIni(&ini, "OTHER");
    EXPECT_EQ(loaded.GetCount(), 0);
}

// Sources read from a file, added by hand, or freed by someone else: a
// clear or a new read frees each one still listed exactly once, whatever
// the window owning the list does later.
TEST(MetaSourceList, ClearFreesReadAndAddedSourcesOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("sources.ini");
    {
        TQnMetaSourceList list;
        for (int i = 0; i < 4; ++i)
            list.AddNew()->SetCaption(QStringLiteral("И%1").arg(i));
        list.SaveToFile(file, "MAIN");
    }
    auto form = std::make_unique<QObject>();
    // The list has the form as QObject parent and as owner form; being declared later, it is
    // destroyed before the form.
    TQnMetaSourceList list(form.get());
    list.SetOwnerForm(form.get());
    list.LoadFromFile(file, "MAIN");
    ASSERT_EQ(list.GetCount(), 4);
    std::vector<QPointer<TQnMetaSource>> read;
    for (int i = 0; i < 4; ++i)
        read.emplace_back(list.GetItem(i));
    // The deleted source leaves the list, so the former item 3, "И3", moves to index 2.
    delete list.GetItem(1);   // freed elsewhere: it leaves the list
    EXPECT_EQ(list.GetCount(), 3);
    QPointer<TQnMetaSource> added = list.AddNew();
    auto* twice = new TQnMetaSource;
    list.Add(twice);
    // The same source is added twice, yet the reload must free it only once.
    list.Add(twice);
    QPointer<TQnMetaSource> twiceSeen = twice;
    EXPECT_EQ(list.GetItem(2)->Caption(), "И3");

    // The reload frees every old source, the read, added and twice-added ones alike, as the null
    // QPointers show.
    list.LoadFromFile(file, "MAIN");   // a new read frees the old sources
    for (const auto& source : read)
        EXPECT_TRUE(source.isNull());
    EXPECT_TRUE(added.isNull());
    EXPECT_TRUE(twiceSeen.isNull());
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetItem(3)->Caption(), "И3");
    QPointer<TQnMetaSource> again = list.GetItem(0);
    // Clear frees the loaded sources too, and the file can be loaded again afterwards.
    list.Clear();
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(list.GetCount(), 0);
    list.LoadFromFile(file, "MAIN");
    EXPECT_EQ(list.GetCount(), 4);
}

} // namespace
