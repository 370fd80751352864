/*
 * Lays out and paints a run's report on a paged device. Composer first builds a flat list of Rows,
 * each a measured height plus a closure that paints pre-laid-out text at a given top. paginate
 * then places those rows on pages, keeping grouped rows together and inserting continued class
 * headings. paint walks the pages and draws each row and a footer. Measuring and painting both use
 * the device's logical DPI, so the same point sizes keep their proportions on a PDF writer or a
 * printer. Pages hold rows by pointer, so m_rows must not change once paginate has run.
 */
#include "results/ReportPages.h"

#include "platform/Ansi.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <deque>
#include <functional>
#include <memory>

namespace results
{
namespace
{

const QColor kGrey(0x55, 0x55, 0x55);
const QColor kBand(0xec, 0xec, 0xec);

QString monoFamily()
{
    // Tries a monospaced CJK face, then a plain monospaced one. When neither is installed it falls
    // back to the report's own family, which may be empty.
    for (const char *f : {"Noto Sans Mono CJK SC", "DejaVu Sans Mono"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(f)))
            return QString::fromLatin1(f);
    }
    return reportFontFamily();
}

// One horizontal slice of the report: its height and how to paint it at a given top.
struct Row {
    qreal height = 0;
    // The closure captures its laid-out text through shared pointers by value, so painting needs
    // only the painter and the top.
    std::function<void(QPainter &, qreal top)> paint;
    int group = 0; // consecutive rows of one group (non-zero) are kept on one page when they fit
    int cls = -1;  // a winner row of class `cls`: the page it opens repeats the class heading
};

class Composer
{
public:
    Composer(const RunReport &r, QPagedPaintDevice &dev)
        : m_r(r), m_dev(dev), m_dpi(dev.logicalDpiY()), m_width(dev.width()), m_family(reportFontFamily()),
          m_mono(monoFamily())
    {
    }

    // build and paginate must come first: every page lists its rows with their tops, and the
    // footer needs the final page count. A failure to begin, to open a new page or to end the
    // painter returns 0 instead of a page count.
    int paint()
    {
        build();
        paginate();
        QPainter p;
        if (!p.begin(&m_dev))
            return 0;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // The device starts on its first page, so newPage is called only before the second and
            // later pages.
            if (i > 0 && !m_dev.newPage())
                return 0;
            for (const auto &[row, top] : m_pages[i])
                row->paint(p, top);
            paintFooter(p, int(i) + 1);
        }
        return p.end() ? int(m_pages.size()) : 0;
    }

private:
    // Converts points to device units: at 300 dpi, pt(10) is 10 × 300 / 72 ≈ 41.7.
    qreal pt(qreal points) const { return points * m_dpi / 72.0; }

    QFont font(qreal size, bool bold = false, bool mono = false) const
    {
        QFont f(mono ? m_mono : m_family);
        f.setPointSizeF(size);
        f.setBold(bold);
        // Always this face: the PDF embeds it, and a glyph missing from it shows as missing
        // rather than quietly coming from another font.
        f.setStyleStrategy(QFont::PreferMatch);
        return f;
    }

    // A paragraph laid out in `width`, wrapped at word boundaries or, for a long unbroken token,
    // anywhere. `formats` colour or strike parts of it.
    std::shared_ptr<QTextLayout> para(const QString &text, const QFont &f, qreal width,
                                      Qt::Alignment align = Qt::AlignLeft,
                                      const QList<QTextLayout::FormatRange> &formats = {}) const
    {
        // Passing the device makes the layout measure at the device's resolution, so the heights
        // used in pagination match what is painted.
        auto l = std::make_shared<QTextLayout>(text, f, &m_dev);
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        o.setAlignment(align);
        l->setTextOption(o);
        l->setFormats(formats);
        l->setCacheEnabled(true);
        l->beginLayout();
        qreal y = 0;
        // Lines are stacked top to bottom at their own heights, and the bounding rect of the stack
        // is the paragraph's height.
        for (QTextLine line = l->createLine(); line.isValid(); line = l->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        l->endLayout();
        return l;
    }
    static qreal heightOf(const QTextLayout &l) { return l.boundingRect().height(); }

    // A row holding one paragraph across the page, `before` points of space above it.
    Row textRow(const QString &text, const QFont &f, QColor color = Qt::black, Qt::Alignment align = Qt::AlignLeft,
                qreal before = 0, int group = 0) const
    {
        auto l = para(text, f, m_width, align);
        const qreal gap = pt(before);
        return {gap + heightOf(*l),
                [l, gap, color](QPainter &p, qreal top) {
                    p.setPen(color);
                    l->draw(&p, QPointF(0, top + gap));
                },
                group};
    }

    Row spacer(qreal points, int group = 0) const
    {
        return {pt(points), [](QPainter &, qreal) {}, group};
    }

    Row ruleRow(qreal points) const
    {
        const qreal h = pt(points);
        const qreal w = m_width;
        const qreal pen = pt(0.6);
        return {h, [h, w, pen](QPainter &p, qreal top) {
                    p.setPen(QPen(Qt::black, pen));
                    p.drawLine(QPointF(0, top + h / 2), QPointF(w, top + h / 2));
                }};
    }

    // A grey band with the class name on the left and its count on the right.
    Row headingRow(const QString &left, const QString &right, int group) const
    {
        const qreal pad = pt(4);
        const QFont rf = font(10);
        // The right text gets its natural width plus 8 points, and the name wraps in what remains
        // after padding on both sides. With no right text, the name gets the full width less the
        // padding.
        const qreal rightWidth = right.isEmpty() ? 0 : QFontMetricsF(rf, &m_dev).horizontalAdvance(right) + pt(8);
        auto l = para(left, font(13, true), m_width - rightWidth - 2 * pad);
        auto r = para(right, rf, rightWidth, Qt::AlignRight);
        // The band's height follows the name alone, so a name that wraps makes the band taller.
        const qreal h = heightOf(*l) + 2 * pad;
        const qreal before = pt(10);
        const qreal w = m_width;
        return {before + h,
                [=](QPainter &p, qreal top) {
                    p.fillRect(QRectF(0, top + before, w, h), kBand);
                    p.setPen(Qt::black);
                    l->draw(&p, QPointF(pad, top + before + pad));
                    p.setPen(kGrey);
                    // The count is placed on the band's bottom padding line, level with the name's
                    // last line.
                    r->draw(&p, QPointF(w - rightWidth - pad, top + before + h - pad - heightOf(*r)));
                },
                group};
    }

    // Voided winners are not counted. With a total of 5 and 3 winners that stand, the text is 已抽 3
    // 名 / 共 5 名; with the total unknown or met, only 共 n 名.
    QString countText(const ReportClass &c) const
    {
        int counted = 0;
        for (const ReportWinner &w : c.winners)
            counted += w.voided ? 0 : 1;
        if (c.total < 0 || counted == c.total)
            return QStringLiteral("共 %1 名").arg(counted);
        return QStringLiteral("已抽 %1 名 / 共 %2 名").arg(counted).arg(c.total);
    }

    // "12." in a right-aligned column, then the winner; a voided winner struck through, followed
    // by the time of the void.
    Row winnerRow(int number, const ReportWinner &w, int group, int cls) const
    {
        const QFont f = font(11);
        const QFontMetricsF fm(f, &m_dev);
        // The number column is as wide as "0000.", so numbers of up to four digits line up on its
        // right edge.
        const qreal numWidth = fm.horizontalAdvance(QStringLiteral("0000."));
        const qreal indent = numWidth + pt(8);
        QString text = w.person;
        QList<QTextLayout::FormatRange> formats;
        if (w.voided) {
            QTextLayout::FormatRange struck;
            struck.start = 0;
            struck.length = int(text.size());
            struck.format.setFontStrikeOut(true);
            formats << struck;
            const QString note = w.voidTime.isEmpty() ? QStringLiteral("（已作废）")
                                                      : QStringLiteral("（已作废，作废时间 %1）").arg(w.voidTime);
            QTextLayout::FormatRange grey;
            // The grey note starts after the two spaces joined below. For a three-character name
            // the strike covers 0–2 and the note starts at 5.
            grey.start = int(text.size()) + 2;
            grey.length = int(note.size());
            grey.format.setForeground(kGrey);
            grey.format.setFont(font(9.5));
            formats << grey;
            text += QStringLiteral("  ") + note;
        }
        auto l = para(text, f, m_width - indent, Qt::AlignLeft, formats);
        auto n = para(QString::number(number) + '.', f, numWidth, Qt::AlignRight);
        const qreal gap = pt(2.5);
        // The row's height follows the winner text, which may wrap; the number stays a single
        // line.
        return {heightOf(*l) + gap,
                [=](QPainter &p, qreal top) {
                    p.setPen(kGrey);
                    n->draw(&p, QPointF(0, top + gap));
                    p.setPen(Qt::black);
                    l->draw(&p, QPointF(indent, top + gap));
                },
                group, cls};
    }

    // Label and value side by side; the value may wrap.
    Row fieldRow(const QString &label, const QString &value, bool mono, int group) const
    {
        const QFont lf = font(10.5);
        // Each label column is as wide as the longest label plus 6 points, so all field values
        // start at the same x.
        const qreal labelWidth = QFontMetricsF(lf, &m_dev).horizontalAdvance(QStringLiteral("公开随机数：")) + pt(6);
        auto l = para(label, lf, labelWidth);
        auto v = para(value, mono ? font(9.5, false, true) : lf, m_width - labelWidth);
        const qreal gap = pt(3);
        // The mono face is smaller: centre it on the label's first line.
        const qreal shift = mono ? (heightOf(*l) - v->lineAt(0).height()) / 2 : 0;
        return {gap + std::max(heightOf(*l), heightOf(*v) + shift),
                [=](QPainter &p, qreal top) {
                    p.setPen(kGrey);
                    l->draw(&p, QPointF(0, top + gap));
                    p.setPen(Qt::black);
                    v->draw(&p, QPointF(labelWidth, top + gap + shift));
                },
                group};
    }

    // "主持人签字：______  日期：______"
    Row signatureRow(const QString &who, int group) const
    {
        const QFont f = font(11);
        const QFontMetricsF fm(f, &m_dev);
        const QString label = who + QStringLiteral("签字：");
        const QString dateLabel = QStringLiteral("日期：");
        const qreal h = pt(40);
        const qreal w = m_width;
        const qreal pen = pt(0.6);
        const qreal unit = pt(1);
        return {h,
                [=](QPainter &p, qreal top) {
                    // The text baseline sits 6 points above the row's bottom, and the underlines
                    // run 3 points below it.
                    const qreal base = top + h - 6 * unit;
                    p.setFont(f);
                    p.setPen(Qt::black);
                    const qreal lw = fm.horizontalAdvance(label);
                    p.drawText(QPointF(0, base), label);
                    // The date part starts at 62% of the width. The signature line stops 18 points
                    // short of it, and the date line runs to the right edge.
                    const qreal dateX = w * 0.62;
                    const qreal dw = fm.horizontalAdvance(dateLabel);
                    p.drawText(QPointF(dateX, base), dateLabel);
                    p.setPen(QPen(Qt::black, pen));
                    const qreal under = base + 3 * unit;
                    p.drawLine(QPointF(lw + 2 * unit, under), QPointF(dateX - 18 * unit, under));
                    p.drawLine(QPointF(dateX + dw + 2 * unit, under), QPointF(w, under));
                },
                group};
    }

    void build()
    {
        const RunReport &r = m_r;
        m_rows.push_back(textRow(QStringLiteral("开奖结果报告"), font(10), kGrey, Qt::AlignHCenter));
        m_rows.push_back(textRow(r.title.isEmpty() ? QStringLiteral("（无标题）") : r.title, font(20, true), Qt::black,
                                 Qt::AlignHCenter, 4));
        if (!r.subtitle.trimmed().isEmpty())
            m_rows.push_back(textRow(r.subtitle, font(13), Qt::black, Qt::AlignHCenter, 2));
        m_rows.push_back(ruleRow(14));

        // An unfinished run shows 尚未结束 whatever ended holds. A finished run with no recorded end
        // time shows 未记录.
        QString ended = r.ended;
        if (!r.finished)
            ended = QStringLiteral("尚未结束");
        else if (ended.isEmpty())
            ended = QStringLiteral("（未记录）");
        // The headline count leaves out voided winners. Those are reported separately, and only
        // when there are any.
        QString counts = QStringLiteral("%1 人").arg(r.winnerCount() - r.voidedCount());
        if (r.voidedCount() > 0)
            counts += QStringLiteral("（另有 %1 人作废）").arg(r.voidedCount());
        m_rows.push_back(fieldRow(QStringLiteral("开始时间："), r.started, false, 0));
        m_rows.push_back(fieldRow(QStringLiteral("结束时间："), ended, false, 0));
        m_rows.push_back(fieldRow(QStringLiteral("中奖人数："), counts, false, 0));
        if (!r.made.isEmpty())
            m_rows.push_back(fieldRow(QStringLiteral("报告生成："), r.made, false, 0));
        if (r.winnerCount() == 0)
            m_rows.push_back(textRow(QStringLiteral("此次开奖尚无中奖记录。"), font(11), Qt::black, Qt::AlignLeft, 8));

        // Each class gets its own group number. Its heading, prize, rule, not-yet-drawn note and
        // first winner share it, so a heading never ends a page alone.
        for (size_t i = 0; i < r.classes.size(); ++i) {
            const ReportClass &c = r.classes[i];
            const int group = ++m_groups;
            m_rows.push_back(headingRow(c.name, countText(c), group));
            if (!c.prize.isEmpty())
                m_rows.push_back(
                    textRow(QStringLiteral("奖品：") + c.prize, font(10.5), kGrey, Qt::AlignLeft, 3, group));
            if (!c.rule.isEmpty())
                m_rows.push_back(textRow(c.rule, font(10.5), kGrey, Qt::AlignLeft, 3, group));
            if (c.winners.empty())
                m_rows.push_back(
                    textRow(QStringLiteral("本奖项尚未抽取。"), font(10.5), kGrey, Qt::AlignLeft, 3, group));
            // Later winners carry no group but name their class index, so a page that opens on one
            // of them starts with a continued heading. The first winner needs none, because it
            // stays with the real heading.
            for (size_t k = 0; k < c.winners.size(); ++k)
                m_rows.push_back(winnerRow(int(k) + 1, c.winners[k], k == 0 ? group : 0, k == 0 ? -1 : int(i)));
        }

        // The anchors and the signatures stay together: a signature on a page of its own would
        // vouch for nothing it can see.
        const int closing = ++m_groups;
        m_rows.push_back(spacer(10, closing));
        m_rows.push_back(headingRow(QStringLiteral("抽奖公正性核对"), QString(), closing));
        if (r.audited) {
            m_rows.push_back(fieldRow(QStringLiteral("承诺："), r.commitment, true, closing));
            QString value;
            if (!r.anchored)
                value = QStringLiteral("（旧格式记录，没有公开随机数）");
            else if (!r.sealed)
                value = QStringLiteral("（尚未封存：还没有开始抽奖）");
            else if (r.publicValue.isEmpty())
                value = QStringLiteral("（抽奖时没有输入）");
            else
                value = r.publicValue;
            // The value is set in the mono face only when it is an actual sealed value, not one of
            // the bracketed notes.
            m_rows.push_back(
                fieldRow(QStringLiteral("公开随机数："), value, r.anchored && !r.publicValue.isEmpty(), closing));
            m_rows.push_back(fieldRow(QStringLiteral("最终记录："), r.head, true, closing));
            // Only the first 16 characters of the commitment and the head go into the command
            // line; the full values are in the fields above.
            m_rows.push_back(
                textRow(QStringLiteral("核对方法：在程序文件夹运行 clwin-verify --commitment %1 --head %2 "
                                       "<程序文件夹>，或对“导出审计记录”写出的文件运行 clwin-verify --audit。")
                            .arg(r.commitment.left(16), r.head.left(16)),
                        font(9.5), kGrey, Qt::AlignLeft, 5, closing));
            if (!r.finished)
                m_rows.push_back(textRow(QStringLiteral("这一轮抽奖尚未结束：种子在抽奖结束后才公开，"
                                                        "此前只能核对到目前为止的记录。"),
                                         font(9.5), kGrey, Qt::AlignLeft, 2, closing));
        } else {
            m_rows.push_back(textRow(QStringLiteral("这一轮抽奖没有承诺和审计记录（由不记录审计的旧版本抽取），"
                                                    "无法用 clwin-verify 核对。"),
                                     font(10.5), Qt::black, Qt::AlignLeft, 4, closing));
        }
        m_rows.push_back(spacer(14, closing));
        m_rows.push_back(signatureRow(QStringLiteral("主持人"), closing));
        m_rows.push_back(signatureRow(QStringLiteral("监督人"), closing));
    }

    qreal footerHeight() const { return pt(22); }

    void paginate()
    {
        // The footer's height is taken off the device height, so rows stop above the footer area.
        const qreal usable = m_dev.height() - footerHeight();
        m_pages.assign(1, {});
        qreal y = 0;
        const auto breakPage = [&] {
            m_pages.emplace_back();
            y = 0;
        };
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const Row &row = m_rows[i];
            // On the first row of a group, the heights of all its consecutive rows are summed. The
            // page breaks first when the group would overflow this page but fits on an empty one.
            // A group taller than a page starts where it is and is split by the row check below.
            if (row.group != 0 && (i == 0 || m_rows[i - 1].group != row.group)) {
                qreal h = 0;
                for (size_t k = i; k < m_rows.size() && m_rows[k].group == row.group; ++k)
                    h += m_rows[k].height;
                if (y > 0 && y + h > usable && h <= usable)
                    breakPage();
            }
            // A row that does not fit starts a new page. The y > 0 test lets a row taller than a
            // page sit on an empty page instead of breaking again and again.
            if (y > 0 && y + row.height > usable) {
                breakPage();
                if (row.cls >= 0) {
                    const ReportClass &c = m_r.classes[size_t(row.cls)];
                    // The page list keeps a pointer to the continued heading, and the m_extra
                    // deque keeps that address valid as more headings are added.
                    m_extra.push_back(headingRow(c.name + QStringLiteral("（续）"), countText(c), 0));
                    // No space above a heading that opens a page.
                    Row &cont = m_extra.back();
                    // The heading's 10 points of space before it fall above the page edge, so y
                    // ends at its height less those 10 points (about 41.7 units at 300 dpi).
                    m_pages.back().push_back({&cont, -pt(10)});
                    y += cont.height - pt(10);
                }
            }
            m_pages.back().push_back({&row, y});
            y += row.height;
        }
    }

    void paintFooter(QPainter &p, int page) const
    {
        const QFont f = font(8.5);
        const QFontMetricsF fm(f, &m_dev);
        // The footer baseline sits one descent above the device's bottom edge, inside the area
        // paginate left free. Its rule is drawn one line height plus 3 points above the baseline.
        const qreal base = m_dev.height() - fm.descent();
        p.setFont(f);
        p.setPen(QPen(kGrey, pt(0.4)));
        p.drawLine(QPointF(0, base - fm.height() - pt(3)), QPointF(m_width, base - fm.height() - pt(3)));
        const QString right = QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(m_pages.size());
        const qreal rw = fm.horizontalAdvance(right);
        // The title and start time are elided on the right so they end 12 points before the page
        // number.
        const QString left = fm.elidedText(m_r.title + QStringLiteral(" · 开奖时间 ") + m_r.started, Qt::ElideRight,
                                           m_width - rw - pt(12));
        p.drawText(QPointF(0, base), left);
        p.drawText(QPointF(m_width - rw, base), right);
    }

    const RunReport &m_r;
    QPagedPaintDevice &m_dev;
    qreal m_dpi;
    qreal m_width;
    QString m_family;
    QString m_mono;
    int m_groups = 0;
    std::vector<Row> m_rows;
    std::deque<Row> m_extra; // continued headings; a deque keeps their addresses
    std::vector<std::vector<std::pair<const Row *, qreal>>> m_pages;
};

} // namespace

QString reportFontFamily()
{
    // A Ming face, as formal papers are set. Not Noto CJK first: its ideographs share their glyphs
    // with the Kangxi radicals, and Qt's PDF writer maps each glyph back to the lowest code point
    // that uses it, so names copied or searched in the PDF would come out as radicals.
    for (const char *f : {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(f)))
            return QString::fromLatin1(f);
    }
    return {};
}

void prepareReportDevice(QPagedPaintDevice &device)
{
    // The margins are 20 mm left, 16 mm top, 16 mm right and 12 mm bottom.
    device.setPageSize(QPageSize(QPageSize::A4));
    // Room at the top for a binder's holes and at the left for filing.
    device.setPageMargins(QMarginsF(20, 16, 16, 12), QPageLayout::Millimeter);
}

int paintReport(const RunReport &report, QPagedPaintDevice &device)
{
    return Composer(report, device).paint();
}

bool writeReportPdf(const QString &fileName, const RunReport &report, QString *error)
{
    // Written to memory first and moved into place whole, so a failure leaves no half a file.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&bytes);
        prepareReportDevice(pdf);
        // pt() reads the device's logical dpi, so this resolution sets the units the whole layout
        // is measured in.
        pdf.setResolution(300);
        pdf.setTitle(report.title + QStringLiteral(" 开奖结果报告"));
        pdf.setCreator(QStringLiteral("clwin"));
        // A page count of 0 means painting failed. The buffer is discarded and the target file is
        // left untouched.
        if (paintReport(report, pdf) == 0) {
            if (error)
                *error = QStringLiteral("无法生成报告。");
            return false;
        }
    }
    bytes.close();
    // The finished bytes are handed over in one call, and any reason for a failed write comes back
    // through error.
    return platform::writeFileAtomically(fileName, bytes.data(), error);
}

} // namespace results
