// Who may win a class: the rule's stored form and words, and the entrants it admits over plain
// lists, lists with kept sheet columns, and sub-list files.
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "platform/Ansi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace entrants;
using Kind = EligibilityRule::Kind;

namespace
{

EntrantList listOf(const QStringList &lines)
{
    EntrantList l;
    l.setContent(platform::toAnsi(lines.join("\r\n")));
    return l;
}

std::vector<qint64> admitted(const Eligibility &e)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < e.size; ++i) {
        if (e.admits(i))
            out.push_back(i);
    }
    EXPECT_EQ(qint64(out.size()), e.count);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Eligibility, StoredFormAndWords)
{
    const QList<EligibilityRule> rules = {
        {},
        {Kind::ColumnNotIn, "部门", {"管理层"}, {}},
        {Kind::ColumnIn, "第2列", {"销售部", "𠀀\"引号\"、顿号", ""}, {}},
        {Kind::SubList, {}, {}, "/tmp/三等奖 名单.txt"},
    };
    for (const EligibilityRule &r : rules)
        EXPECT_EQ(EligibilityRule::fromStored(r.stored()), r) << r.text().toStdString();
    EXPECT_EQ(rules[0].stored(), "") << "classes without a rule store nothing";
    EXPECT_TRUE(EligibilityRule::fromStored("").isWhole());
    EXPECT_TRUE(EligibilityRule::fromStored("{not json").isWhole());
    EXPECT_EQ(rules[0].text(), "全部名单");
    EXPECT_EQ(rules[1].text(), "部门 不是 管理层");
    EXPECT_EQ(rules[2].text(), "第2列 是 销售部、𠀀\"引号\"、顿号、");
    EXPECT_EQ(rules[3].text(), "名单文件 三等奖 名单.txt");
}

TEST(Eligibility, ColumnRulesOverAPlainListUseItsWords)
{
    const EntrantList list = listOf({"张三 销售部 2019", "李四\t管理层", "䶮𠀀　管理层 2001", "王五", "Amy 销售部"});
    struct Case {
        EligibilityRule rule;
        std::vector<qint64> admitted;
    };
    const QList<Case> cases = {
        {{}, {0, 1, 2, 3, 4}},
        {{Kind::ColumnIn, "第2列", {"销售部"}, {}}, {0, 4}},
        {{Kind::ColumnNotIn, "第2列", {"管理层"}, {}}, {0, 3, 4}},
        {{Kind::ColumnIn, "第1列", {"䶮𠀀", "王五"}, {}}, {2, 3}},
        {{Kind::ColumnIn, "第1列", {"amy"}, {}}, {}},     // values compare exactly
        {{Kind::ColumnIn, "第3列", {""}, {}}, {1, 3, 4}}, // a missing word is an empty value
    };
    for (const Case &c : cases) {
        const Eligibility e = evaluate(c.rule, list, QString());
        EXPECT_TRUE(e.error.isEmpty());
        EXPECT_EQ(admitted(e), c.admitted) << c.rule.text().toStdString();
    }
    EXPECT_EQ(ruleColumns(list, QString()), (QStringList{"第1列", "第2列", "第3列"}));
    EXPECT_EQ(columnValues(list, QString(), "第2列"), (QStringList{"销售部", "管理层", ""}));

    // Words of eight to sixteen bytes, alike but for one byte at the front, middle or end.
    const EntrantList phones = listOf({"13800000001", "13800000002", "13900000001", "23800000001",
                                       "138000000010001", "138000000020001", "13800000001 x"});
    const QList<Case> longWords = {
        {{Kind::ColumnIn, "第1列", {"13800000001"}, {}}, {0, 6}},
        {{Kind::ColumnIn, "第1列", {"138000000010001"}, {}}, {4}},
        {{Kind::ColumnNotIn, "第1列", {"13800000002", "138000000020001"}, {}}, {0, 2, 3, 4, 6}},
    };
    for (const Case &c : longWords)
        EXPECT_EQ(admitted(evaluate(c.rule, phones, QString())), c.admitted) << c.rule.text().toStdString();

    const Eligibility bad = evaluate({Kind::ColumnIn, "部门", {"销售部"}, {}}, list, QString());
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(bad.count, 0) << "a rule that cannot be applied admits nobody";
}

TEST(Eligibility, ColumnRulesOverKeptSheetColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pl.txt");
    const listcolumns::Columns kept{{"姓名", "部门"},
                                    {{"张三", "张三", "销售部"},
                                     {"李四", "李四", "管理层"},
                                     {"张三", "张三", "管理层"},
                                     {"𠀀", "𠀀", "研发部 二组"}}};
    ASSERT_TRUE(listcolumns::write(path, kept, nullptr));
    const EligibilityRule notManagers{Kind::ColumnNotIn, "部门", {"管理层"}, {}};

    const EntrantList aligned = listOf({"张三", "李四", "张三", "𠀀"});
    EXPECT_EQ(admitted(evaluate(notManagers, aligned, path)), (std::vector<qint64>{0, 3}));
    EXPECT_EQ(admitted(evaluate({Kind::ColumnIn, "部门", {"研发部 二组"}, {}}, aligned, path)),
              (std::vector<qint64>{3}));
    EXPECT_EQ(ruleColumns(aligned, path), kept.names);
    EXPECT_EQ(columnValues(aligned, path, "部门"), (QStringList{"销售部", "管理层", "研发部 二组"}));

    // The list was edited after the import (a line dropped, one added): rows go by their line,
    // repeated lines in order; a line without a row has empty values.
    const EntrantList edited = listOf({"李四", "新人", "张三", "张三"});
    EXPECT_EQ(admitted(evaluate(notManagers, edited, path)), (std::vector<qint64>{1, 2}));
    EXPECT_FALSE(evaluate({Kind::ColumnIn, "第1列", {"张三"}, {}}, aligned, path).error.isEmpty())
        << "a list with kept columns is not read by words";
}

TEST(Eligibility, SubListMatchesAsPresetsDoAndNamesWhatItCannotMatch)
{
    QTemporaryDir dir;
    const QString sub = dir.filePath("三等奖.txt");
    writeFile(sub, platform::toAnsi("amy\r\n\r\n张三\r\n不在名单\r\n张三\r\n张三\r\n𠀀\r\n"));
    const EntrantList list = listOf({"张三", "Amy", "李四", "张三", "𠀀"});
    const Eligibility e = evaluate({Kind::SubList, {}, {}, sub}, list, QString());
    EXPECT_TRUE(e.error.isEmpty());
    EXPECT_EQ(admitted(e), (std::vector<qint64>{0, 1, 3, 4}));
    // The third 张三 finds no entrant left to take.
    EXPECT_EQ(e.unmatched, (QStringList{"不在名单", "张三"}));

    const Eligibility missing = evaluate({Kind::SubList, {}, {}, dir.filePath("none.txt")}, list, QString());
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(missing.count, 0);
}

TEST(Eligibility, DigestOfTheAdmittedIndices)
{
    const EntrantList list = listOf({"a 1", "b 2", "c 1"});
    // SHA-256 of 0 and 2 as 8-byte big-endian numbers.
    EXPECT_EQ(evaluate({Kind::ColumnIn, "第2列", {"1"}, {}}, list, QString()).digest(),
              "692865c9a376a1a82d161b0f9578595554873797fa9ebbb068b797828122e61d");
    EXPECT_EQ(evaluate({Kind::ColumnIn, "第2列", {"9"}, {}}, list, QString()).digest(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Bits past the list's end never count.
    const EntrantList one = listOf({"x"});
    EXPECT_EQ(evaluate({Kind::ColumnNotIn, "第1列", {"y"}, {}}, one, QString()).count, 1);
}

TEST(Eligibility, ALongListReadInTwoHalvesAdmitsAsOnePassWould)
{
    // Past a million lines the rule reads two halves at once; the halves meet inside the list,
    // and entrants on both sides of the meeting, in the first and last words of the set, count.
    const qint64 n = (qint64(1) << 20) + 77;
    QByteArray text;
    text.reserve(n * 12);
    std::vector<bool> sales(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        sales[size_t(i)] = (i * 7919) % 13 < 4 || i == 0 || i == n - 1 || (i >= n / 2 - 70 && i < n / 2 + 70);
        text += QByteArray::number(i) + (sales[size_t(i)] ? " sales\n" : " rd\n");
    }
    EntrantList list;
    list.setContent(text);
    ASSERT_EQ(list.size(), n);
    const Eligibility in = evaluate({Kind::ColumnIn, "第2列", {"sales"}, {}}, list, QString());
    const Eligibility notIn = evaluate({Kind::ColumnNotIn, "第2列", {"sales"}, {}}, list, QString());
    std::vector<qint64> want, wantNot;
    for (qint64 i = 0; i < n; ++i)
        (sales[size_t(i)] ? want : wantNot).push_back(i);
    EXPECT_EQ(admitted(in), want);
    EXPECT_EQ(admitted(notIn), wantNot);

    // The digest, a word of the set at a time, against the indices hashed one by one.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (qint64 i : want) {
        char be[8];
        qToBigEndian(quint64(i), be);
        h.addData(QByteArrayView(be, 8));
    }
    EXPECT_EQ(in.digest(), QString::fromLatin1(h.result().toHex()));
}
