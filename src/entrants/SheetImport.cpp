#include "entrants/SheetImport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sheetimport
{

namespace
{

// No part of an entrant list comes near this; a larger part is a damaged or hostile file.
constexpr zip_uint64_t kMaxPartBytes = 512ull * 1024 * 1024;

const QString kUnreadable = QStringLiteral("无法读取文件“%1”。\r请确认文件存在，并且没有被其他程序独占打开。");
const QString kNotSheet = QStringLiteral("文件“%1”不是有效的%2表格文件，无法导入。");

QString shownName(const QString &path)
{
    return QFileInfo(path).fileName();
}

void setCell(Table &t, int row, int column, const QString &text)
{
    if (row < 0 || column < 0 || text.isEmpty())
        return;
    if (t.rows.size() <= row)
        t.rows.resize(row + 1);
    QStringList &r = t.rows[row];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
}

// ---- .xlsx -------------------------------------------------------------------------------

class ZipArchive
{
public:
    explicit ZipArchive(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    }
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // The part's bytes; false when it is missing, too large or damaged.
    bool read(const QString &name, QByteArray *out) const
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, n.constData(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > kMaxPartBytes)
            return false;
        zip_file_t *f = zip_fopen(m_zip, n.constData(), ZIP_FL_NOCASE);
        if (!f)
            return false;
        out->resize(qsizetype(st.size));
        const zip_int64_t got = st.size ? zip_fread(f, out->data(), st.size) : 0;
        zip_fclose(f);
        return got == zip_int64_t(st.size);
    }

private:
    zip_t *m_zip = nullptr;
};

// Text of the <t> elements under the current element, leaving out phonetic runs (<rPh>).
QString readRichText(QXmlStreamReader &xml)
{
    QString text;
    const QStringView end = xml.name();
    const QString endName = end.toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray &bytes)
{
    QStringList out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            out << readRichText(xml);
    }
    return out;
}

// The first sheet's part name, from the workbook and its relations.
QString firstSheetPart(const ZipArchive &zip)
{
    QByteArray workbook, rels;
    QString relId;
    if (zip.read("xl/workbook.xml", &workbook)) {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd() && relId.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet") {
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == u"id") // r:id, whatever the prefix
                        relId = a.value().toString();
                }
            }
        }
    }
    if (!relId.isEmpty() && zip.read("xl/_rels/workbook.xml.rels", &rels)) {
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship" && xml.attributes().value("Id") == relId) {
                QString target = xml.attributes().value("Target").toString();
                if (target.startsWith('/'))
                    return target.mid(1);
                return "xl/" + target;
            }
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// "A1" -> row 0; -1 when the reference has no row.
int rowOfReference(const QString &ref)
{
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok && r >= 1 ? r - 1 : -1;
}

struct Range {
    int top, left, bottom, right;
};

bool parseSheet(const QByteArray &bytes, const QStringList &shared, Table *out)
{
    QXmlStreamReader xml(bytes);
    QVector<Range> merged;
    int row = -1;
    int nextColumn = 0;
    bool sawSheetData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == u"sheetData") {
            sawSheetData = true;
        } else if (name == u"row") {
            const QString r = xml.attributes().value("r").toString();
            bool ok = false;
            const int n = r.toInt(&ok);
            row = ok && n >= 1 ? n - 1 : row + 1;
            nextColumn = 0;
        } else if (name == u"c") {
            const QXmlStreamAttributes attrs = xml.attributes();
            const QString ref = attrs.value("r").toString();
            const QString type = attrs.value("t").toString();
            int column = ref.isEmpty() ? nextColumn : columnOfReference(ref);
            if (!ref.isEmpty() && rowOfReference(ref) >= 0)
                row = rowOfReference(ref);
            nextColumn = column + 1;
            QString value;
            QString inlineText;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == u"v")
                        value = xml.readElementText();
                    else if (xml.name() == u"is")
                        inlineText = readRichText(xml);
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (ok && i >= 0 && i < shared.size())
                    text = shared[i];
            } else if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"str") {
                text = value; // a formula's text result
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == u"e") {
                text.clear(); // an error value (#N/A, #REF!) names nobody
            } else {
                bool ok = false;
                const double v = value.toDouble(&ok);
                text = ok ? numberText(v) : value;
            }
            setCell(*out, row, column, cellText(text));
        } else if (name == u"mergeCell") {
            const QStringList corners = xml.attributes().value("ref").toString().split(':');
            if (corners.size() == 2) {
                const Range m{rowOfReference(corners[0]), columnOfReference(corners[0]), rowOfReference(corners[1]),
                              columnOfReference(corners[1])};
                if (m.top >= 0 && m.left >= 0 && m.bottom >= m.top && m.right >= m.left)
                    merged << m;
            }
        }
    }
    if (xml.hasError() || !sawSheetData)
        return false;
    // A merged area shows its first cell's value across the whole area, as a department name
    // merged down beside its people: every row of the area carries it.
    for (const Range &m : merged) {
        const QString v = out->cell(m.top, m.left);
        if (v.isEmpty())
            continue;
        const int bottom = qMin(m.bottom, m.top + 100000);
        const int right = qMin(m.right, m.left + 1000);
        for (int r = m.top; r <= bottom; ++r) {
            for (int c = m.left; c <= right; ++c)
                setCell(*out, r, c, v);
        }
    }
    return true;
}

} // namespace

int Table::columnCount() const
{
    int n = 0;
    for (const QStringList &r : rows)
        n = qMax(n, int(r.size()));
    return n;
}

QString Table::cell(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return {};
    return rows[row][column];
}

Format formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return Format::Csv;
    if (suffix == u"xlsx")
        return Format::Xlsx;
    if (suffix == u"xls")
        return Format::Xls;
    return Format::Unknown;
}

QString fileFilter()
{
    return QStringLiteral("表格文件(*.xlsx;*.xls;*.csv)|*.xlsx;*.xls;*.csv");
}

bool readTable(const QString &path, Table *out, QString *error)
{
    bool read = false;
    switch (formatOf(path)) {
    case Format::Xlsx:
        read = readXlsx(path, out, error);
        break;
    case Format::Xls:
        read = readXls(path, out, error);
        break;
    case Format::Csv:
        read = readCsvFile(path, out, error);
        break;
    case Format::Unknown:
        *out = Table();
        if (error)
            *error = QStringLiteral("只能导入 .xlsx、.xls 或 .csv 文件。");
        return false;
    }
    if (!read)
        return false;
    // An empty file would otherwise show no column and ask for one to be chosen.
    const bool empty = std::all_of(out->rows.cbegin(), out->rows.cend(), [](const QStringList &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
    });
    if (empty) {
        *out = Table();
        if (error)
            *error = QStringLiteral("“%1”是空的，里面没有任何名单。").arg(shownName(path));
        return false;
    }
    return true;
}

bool readXlsx(const QString &path, Table *out, QString *error)
{
    *out = Table();
    if (!QFileInfo(path).isFile() || !QFile(path).open(QIODevice::ReadOnly)) {
        if (error)
            *error = kUnreadable.arg(shownName(path));
        return false;
    }
    ZipArchive zip(path);
    QByteArray sheet;
    if (!zip.isOpen() || !zip.read(firstSheetPart(zip), &sheet)) {
        if (error)
            *error = kNotSheet.arg(shownName(path), QStringLiteral("Excel 2007及以上(.xlsx)"));
        return false;
    }
    QByteArray sharedBytes;
    const QStringList shared =
        zip.read("xl/sharedStrings.xml", &sharedBytes) ? readSharedStrings(sharedBytes) : QStringList();
    if (!parseSheet(sheet, shared, out)) {
        *out = Table();
        if (error)
            *error = kNotSheet.arg(shownName(path), QStringLiteral("Excel 2007及以上(.xlsx)"));
        return false;
    }
    return true;
}

bool readXls(const QString &path, Table *out, QString *error)
{
    // FreeXL reads no formula results; gnumeric's converter, where installed, turns the file into
    // .xlsx with every formula's value, merged areas included.
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    QFile f(path);
    // Only a real Excel 97-2003 workbook (a compound file) goes to the converter, which would
    // otherwise take any text for a sheet.
    const bool compound = f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    f.close();
    if (!converter.isEmpty() && compound) {
        QTemporaryDir dir;
        const QString converted = dir.filePath(QStringLiteral("sheet.xlsx"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(converter, {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"), path, converted});
        if (dir.isValid() && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
            readXlsx(converted, out, nullptr))
            return true;
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    return readXlsDirect(path, out, error);
}

bool readXlsDirect(const QString &path, Table *out, QString *error)
{
    *out = Table();
    if (!QFileInfo(path).isFile() || !QFile(path).open(QIODevice::ReadOnly)) {
        if (error)
            *error = kUnreadable.arg(shownName(path));
        return false;
    }
    const void *handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    const auto close = [](const void *h) {
        if (h)
            freexl_close(h);
    };
    std::unique_ptr<const void, decltype(close)> guard(handle, close);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (opened != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        if (error)
            *error = kNotSheet.arg(shownName(path), QStringLiteral("Excel 97-2003(.xls)"));
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            setCell(*out, int(r), int(c), cellText(text));
        }
    }
    return true;
}

bool readCsvFile(const QString &path, Table *out, QString *error)
{
    *out = Table();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = kUnreadable.arg(shownName(path));
        return false;
    }
    *out = parseCsv(decodeCsv(f.readAll()));
    return true;
}

Table parseCsv(const QString &text)
{
    Table t;
    QStringList row;
    QString field;
    bool quoted = false;
    bool rowHasContent = false;
    const auto endField = [&] {
        row << cellText(field);
        field.clear();
        rowHasContent = true;
    };
    const auto endRow = [&] {
        endField();
        t.rows << row;
        row.clear();
        rowHasContent = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == '"') {
            quoted = true;
            rowHasContent = true;
        } else if (ch == ',') {
            endField();
        } else if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            endRow();
        } else {
            field += ch;
            rowHasContent = true;
        }
    }
    if (rowHasContent || !field.isEmpty())
        endRow();
    return t;
}

QString decodeCsv(const QByteArray &bytes)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        if (*bom != QStringConverter::Utf8 || bytes.startsWith("\xEF\xBB\xBF")) {
            QStringDecoder decode(*bom); // drops the mark itself
            return decode(bytes);
        }
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder gb("GB18030");
    return gb(bytes);
}

QString cellText(const QString &raw)
{
    QString t = raw;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : t) {
        if (c == '\r' || c == '\n' || c == '\t' || c == QChar(0x2028) || c == QChar(0x2029))
            c = ' ';
    }
    return t.trimmed();
}

QString numberText(double v)
{
    if (!std::isfinite(v))
        return {};
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

int columnOfReference(const QString &reference)
{
    int c = 0;
    int i = 0;
    for (; i < reference.size() && i < 4; ++i) {
        const QChar ch = reference[i].toUpper();
        if (ch < 'A' || ch > 'Z')
            break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return i == 0 ? -1 : c - 1;
}

int firstNonEmptyColumn(const Table &table)
{
    int best = -1;
    for (const QStringList &r : table.rows) {
        const int limit = best < 0 ? int(r.size()) : qMin(best, int(r.size()));
        for (int c = 0; c < limit; ++c) {
            if (!r[c].isEmpty()) {
                best = c;
                break;
            }
        }
        if (best == 0)
            break;
    }
    return best;
}

QStringList entrantLines(const Table &table, const QList<int> &columns, bool skipFirstRow)
{
    QStringList out;
    for (qsizetype r = skipFirstRow ? 1 : 0; r < table.rows.size(); ++r) {
        QStringList parts;
        for (int c : columns) {
            const QString v = table.cell(int(r), c);
            if (!v.isEmpty())
                parts << v;
        }
        if (!parts.isEmpty())
            out << parts.join(' ');
    }
    return out;
}

listcolumns::Columns keptColumns(const Table &table, const QList<int> &columns, bool skipFirstRow)
{
    listcolumns::Columns out;
    const int width = table.columnCount();
    for (int c = 0; c < width; ++c) {
        QString head = skipFirstRow ? table.cell(0, c) : QString();
        // A rule names its column: two columns under one title are told apart by their letters.
        if (head.isEmpty())
            head = columnName(c);
        else if (out.names.contains(head))
            head += QStringLiteral("(%1)").arg(columnName(c));
        out.names << head;
    }
    const QStringList lines = entrantLines(table, columns, skipFirstRow);
    qsizetype next = 0;
    for (qsizetype r = skipFirstRow ? 1 : 0; r < table.rows.size() && next < lines.size(); ++r) {
        // The rows entrantLines() skipped have nothing in the chosen columns.
        bool any = false;
        for (int c : columns)
            any = any || !table.cell(int(r), c).isEmpty();
        if (!any)
            continue;
        QStringList row{lines[next++]};
        for (int c = 0; c < width; ++c)
            row << table.cell(int(r), c);
        out.rows << row;
    }
    return out;
}

} // namespace sheetimport

namespace sheetimport
{
namespace
{

bool hasDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

bool titleWord(const QString &cell)
{
    // Chinese titles are often compounds (员工姓名, 所在部门): a known word inside a short cell.
    static const char *const chinese[] = {"姓名",   "名字", "工号", "编号", "部门",   "手机",   "电话", "号码", "序号",
                                          "员工",   "单位", "职位", "职务", "公司",   "分公司", "中心", "组别", "邮箱",
                                          "身份证", "座位", "桌号", "票号", "抽奖号", "名称",   "地区"};
    static const char *const latin[] = {"name",   "names", "id",     "no",       "no.",   "number",     "phone",
                                        "mobile", "tel",   "email",  "e-mail",   "dept",  "department", "company",
                                        "title",  "seat",  "ticket", "employee", "staff", "group",      "team"};
    if (cell.size() > 12)
        return false;
    for (const char *w : chinese) {
        if (cell.contains(QString::fromUtf8(w)))
            return true;
    }
    const QString lower = cell.toLower();
    for (const char *w : latin) {
        if (lower == QLatin1String(w))
            return true;
    }
    return false;
}

} // namespace

bool looksLikeHeader(const Table &table, const QList<int> &columns)
{
    if (table.rows.size() < 2 || columns.isEmpty())
        return false;
    bool clearly = false;
    for (int c : columns) {
        const QString head = table.cell(0, c);
        if (head.isEmpty())
            return false;
        // How the column's data looks: mostly with digits, or mostly without.
        int filled = 0, withDigits = 0;
        for (qsizetype r = 1; r < table.rows.size() && filled < 200; ++r) {
            const QString cell = table.cell(int(r), c);
            if (cell.isEmpty())
                continue;
            ++filled;
            withDigits += hasDigit(cell) ? 1 : 0;
        }
        const bool numbersBelow = filled > 0 && withDigits * 2 > filled;
        // Titles carry no digits; a first row with them is an entrant.
        if (hasDigit(head))
            return false;
        if (titleWord(head) || numbersBelow)
            clearly = true;
    }
    return clearly;
}

} // namespace sheetimport
