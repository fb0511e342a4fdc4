/*
 * Tests TQnExtraLink from its filter parameters to their effects. The parameters are built with
 * AddParameter(name, kind, sign, switch, value, to, ...) and turned into filter text. Activation
 * applies that text to the linked meta source's dataset and publishes the values. An input dialog
 * and a variable event fill values in, and an ini section loads the parameters. The link reaches
 * the outside through callbacks set on it: SetOnVariableEvent, SetDataInputDlg and the UI service
 * that records its messages.
 */
#include <gtest/gtest.h>
#include "foundation/ini_file.h"
#include "meta/extra_link.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

using P = TQnExtraParameter;

TEST(ExtraLinkFilter, TextsOfParameterLists)
{
    // Each field mirrors one AddParameter argument, in the same order; "to" is the field name the
    // condition is written against.
    struct Param { const char* name; quint8 kind; quint8 sign; const char* sw; const char* value; const char* to; };
    struct Case { std::vector<Param> params; const char* expected; };
    // Only pkFilter parameters produce text; pkInfo and pkSpecial add nothing, so the last case is
    // empty. Each condition is "to sign 'value' " with a trailing space, and conditions join with
    // " AND ", which gives two spaces before AND. Quotes in a value are doubled: O'Hara becomes
    // 'O''Hara'. An ANYFILTER switch contributes the text before ";" in parentheses, unquoted. In
    // it, [A] becomes parameter A's value 5 and [V], which names no parameter, becomes the
    // variable event's answer.
    const Case cases[] = {
        {{{"A", P::pkFilter, P::psEqual, "", "1", "A"}, {"B", P::pkInfo, P::psEqual, "", "2", "B"}}, "A='1' "},
        {{{"A", P::pkFilter, P::psEqual, "", "1", "A"}, {"B", P::pkFilter, P::psGreater, "", "2", "B"}},
         "A='1'  AND B>'2' "},
        {{{"A", P::pkFilter, P::psNotEqual, "", "O'Hara", "N"}}, "N<>'O''Hara' "},
        {{{"A", P::pkFilter, P::psLessEqual, "", "5", "X"}, {"Y", P::pkFilter, P::psEqual, "ANYFILTER Y>[A] OR Z=[V] ; INPUT_STRING", "", ""}},
         "X<='5'  AND (Y>5 OR Z=var:V) "},
        {{{"S", P::pkSpecial, P::psEqual, "", "1", "S"}}, ""},
    };
    for (const Case& c : cases) {
        TQnExtraLink link;
        // Prefixing "var:" shows in the expected text exactly which bracketed names went through
        // the variable event.
        link.SetOnVariableEvent([](const QString& n) { return "var:" + n; });
        for (const Param& p : c.params)
            link.FilterParameters().AddParameter(p.name, p.kind, p.sign, p.sw, QString::fromUtf8(p.value), p.to, "");
        // The expected text is streamed so that a failing case can be told apart.
        EXPECT_EQ(link.FilterText(link.FilterParameters()), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(ExtraLink, ActivationFiltersPresetsAndPublishes)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnExtraLink link;
    // With no meta source, activation only shows a message and throws nothing.
    link.ActivateParameters();
    EXPECT_EQ(ui.lastMessage(), "Не указан источник.");

    TMemTable table;
    table.fieldDefs().add("A", TFieldType::ftString, 10);
    table.fieldDefs().add("B", TFieldType::ftString, 10);
    table.createDataSet();
    // Two records, so a working filter visibly leaves one of them.
    table.appendRecord({"1", "x"});
    table.appendRecord({"2", "y"});
    TQnMetaSource source;
    // Only A is a source field, so the published value lands in A while B stays a table column.
    source.Fields().AddField("A", "", "", "", "");
    source.setDataSet(&table);
    link.SetMetaSource(&source);
    link.FilterParameters().AddParameter("A", P::pkFilter, P::psEqual, "", "1", "A", "");
    link.FilterParameters().AddParameter("B", P::pkInfo, P::psEqual, "", "i", "B", "");
    // Activation sets the table's filter to the filter text and switches filtering on, leaving one
    // record. It writes the filter value into source field A and publishes every parameter, the
    // info one included, as name=value.
    link.ActivateParameters();
    EXPECT_EQ(table.filter(), "A='1' ");
    EXPECT_TRUE(table.filtered());
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(source.Fields().FindByDataField("A")->Value, "1");
    EXPECT_EQ(source.LinkParameters(), (QStringList{"A=1", "B=i"}));

    // The two special parameters appear in ExternalParameters. FindParameter("b") finds B whatever
    // the case, and B's value "x" comes from the remaining record, not from the "i" given to the
    // parameter.
    link.AddSpecialParameters();
    ASSERT_EQ(link.ExternalParameters().count(), 2);
    EXPECT_EQ(link.ExternalParameters().FindParameter("b")->Value, "x");
    EXPECT_EQ(link.ExternalParameters().GetParameter(0)->Kind, P::pkSpecial);
}

TEST(ExtraLink, AskingFillsInputRowsAndAppVariables)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnExtraLink link;
    link.FilterParameters().AddParameter("Год", P::pkFilter, P::psEqual, "INPUT_COUNTER 2000-2030", "2020", "Y", "");
    // For an APP_VARIABLE parameter the last argument, CITY, is the variable name to ask for.
    link.FilterParameters().AddParameter("Город", P::pkFilter, P::psEqual, "APP_VARIABLE", "", "C", "CITY");
    // Without an input dialog, asking fails and leaves a message.
    EXPECT_FALSE(link.AskValues());
    EXPECT_EQ(ui.lastMessage(), "Не указан компонент диалога с пользователем");
    int shown = 0;
    // The dialog gets one row, for the INPUT_COUNTER parameter only; its kind is the full switch
    // text, and a value written into the row is stored when the dialog returns true.
    link.SetDataInputDlg([&](std::vector<TQnInputRow>& rows) {
        ++shown;
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].kind, "INPUT_COUNTER 2000-2030");
        rows[0].value = "2024";
        return true;
    });
    EXPECT_TRUE(link.AskValues());
    link.FillAppVariables();   // no variable event: values stay
    EXPECT_EQ(link.FilterParameters().GetParameter(1)->Value, "");
    // The event answers only CITY, which fills the APP_VARIABLE parameter.
    link.SetOnVariableEvent([](const QString& n) { return n == "CITY" ? QString("Омск") : QString(); });
    link.FillAppVariables();
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->Value, "2024");
    EXPECT_EQ(link.FilterParameters().GetParameter(1)->Value, "Омск");
    link.SetCaptionTemplate("[Год] / [Город]");
    EXPECT_EQ(link.BuildCaption(), "2024 / Омск");
    // Macro names match case-sensitively, so [год] is left as written.
    EXPECT_EQ(link.ReplaceParamMacros("[Год][год]"), "2024[год]");

    TQnExtraLink none;
    none.FilterParameters().AddParameter("X", P::pkFilter, P::psEqual, "", "", "", "");
    none.SetDataInputDlg([&](std::vector<TQnInputRow>&) { ++shown; return false; });
    // A parameter with no input switch makes no rows, so AskValues succeeds without calling the
    // dialog; shown stays at the 1 from the first link.
    EXPECT_TRUE(none.AskValues());
    EXPECT_EQ(shown, 1);
    // An unknown name makes FindParameter throw rather than return null.
    EXPECT_THROW(none.FilterParameters().FindParameter("Y"), EQnError);
}

TEST(ExtraLink, LoadingKeepsPreviousKindAndSignForUnknownWords)
{
    // String lists are written only into an ini that names a file.
    TQnIniFile ini{QString()};
    ini.Rename("memory/links.ini", false);
    ini.WriteStrings("S", "PARAM_NAME", {"A", "B", "C"});
    // "filter" in lower case is not a known word, so B keeps A's pkInfo; SPECIAL is read normally.
    ini.WriteStrings("S", "PARAM_TYPE", {"INFO", "filter", "SPECIAL"});
    ini.WriteStrings("S", "PARAM_FIELDFROM", {"", "", ""});
    ini.WriteStrings("S", "PARAM_FIELDTO", {"a", "b", "c"});
    ini.WriteStrings("S", "PARAM_VALUE", {"1", "2", "3"});
    ini.WriteStrings("S", "PARAM_SWITCH", {"", "", ""});
    // One sign for three parameters: A reads LESS, and B and C, having no entry, keep the previous
    // sign, so C ends with psLess.
    ini.WriteStrings("S", "PARAM_SIGN", {"LESS"});
    TQnExtraLink link;
    link.LoadFromIni(ini, "S");
    ASSERT_EQ(link.FilterParameters().count(), 3);
    EXPECT_EQ(link.FilterParameters().GetParameter(1)->Kind, P::pkInfo);
    EXPECT_EQ(link.FilterParameters().GetParameter(2)->Kind, P::pkSpecial);
    EXPECT_EQ(link.FilterParameters().GetParameter(2)->Sign, P::psLess);
    // Renaming back to an empty name leaves the ini naming no file.
    ini.Rename(QString(), false);
}

} // namespace
