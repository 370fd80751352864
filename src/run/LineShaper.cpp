/*
 * Lines of text are turned into glyph runs without a full text layout each time, where possible.
 * For each font, faceOf keeps a Face measured from a single space. learn lays out new words once
 * with QTextLayout and records each character's glyph and advance, plus every neighbouring pair
 * that was laid out with plain advances. shape then composes a line by summing known advances,
 * gathers all its unknown words for one learn call and composes again. Any line still not composed
 * is laid out whole by shapeWhole.
 */
#include "run/LineShaper.h"

#include <QSet>
#include <QTextLayout>

namespace run
{

namespace
{

// Calls f with each code point of `text`; a lone surrogate is U+FFFD.
template <typename F> void forEachCodePoint(QStringView text, F f)
{
    // A surrogate pair is consumed as one code point and advances i past both units; a high
    // surrogate at the end or a stray low surrogate becomes U+FFFD.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            f(c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode()));
        }
    }
}

bool isPlainChar(char32_t c)
{
    // Only these characters are let onto the composed path; C0 and C1 controls are refused first,
    // then marks, formats and separators, then any direction other than left-to-right, European
    // number classes, common separators, other neutrals and whitespace.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return false; // tabs and controls
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: // joiners, soft hyphens, direction marks
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        return true;
    default:
        return false;
    }
}

} // namespace

bool plainLeftToRight(QStringView line)
{
    // An empty line yields true.
    bool plain = true;
    forEachCodePoint(line, [&plain](char32_t c) { plain = plain && isPlainChar(c); });
    return plain;
}

ShapedLine LineShaper::shapeWhole(const QString &line, const QFont &font, qreal *width)
{
    // NoWrap keeps the whole text on one QTextLine; when no valid line is created, width stays 0
    // and ascent keeps its default.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(line, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    if (tl.isValid())
        tl.setPosition(QPointF(0, 0));
    layout.endLayout(); // the line is measured here
    ShapedLine shaped;
    *width = 0;
    if (tl.isValid()) {
        shaped.ascent = tl.ascent();
        *width = tl.horizontalAdvance();
    }
    shaped.runs = layout.glyphRuns();
    return shaped;
}

int LineShaper::faceOf(const QFont &font)
{
    // Fonts are matched by QFont equality in a linear scan; entries are only appended, so a
    // returned index stays valid.
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i].first == font)
            return int(i);
    }
    Face face;
    qreal width = 0;
    const ShapedLine space = shapeWhole(QStringLiteral(" "), font, &width);
    // The face is usable only if a space shapes into one run of one glyph with a positive advance,
    // placed at x 0 on the baseline; otherwise the default Face is stored and shape lays every
    // line out whole.
    if (space.runs.size() == 1 && space.runs[0].glyphIndexes().size() == 1) {
        face.raw = space.runs[0].rawFont();
        face.space = space.runs[0].glyphIndexes()[0];
        face.spaceAdvance = width;
        face.ascent = space.ascent;
        face.usable = width > 0 && space.runs[0].positions().value(0) == QPointF(0, space.ascent);
    }
    // A window uses a handful of fonts, and fitting text to its room tries a few sizes more.
    m_faces.emplace_back(font, face);
    return int(m_faces.size() - 1);
}

bool LineShaper::readWords(const QStringList &texts, const Face &face, const ShapedLine &shaped,
                           std::vector<Word> *out) const
{
    // The shaped text is " w1 w2 … " in one run, so it must give one glyph per code point plus one
    // per space: for {"ab","c"}, expected is 1+(2+1)+(1+1) = 6, the six characters of " ab c ".
    if (shaped.runs.size() != 1 || shaped.runs[0].rawFont() != face.raw || shaped.ascent != face.ascent)
        return false;
    const QList<quint32> g = shaped.runs[0].glyphIndexes();
    const QList<QPointF> p = shaped.runs[0].positions();
    qsizetype expected = 1;
    std::vector<qsizetype> chars;
    chars.reserve(size_t(texts.size()));
    for (const QString &t : texts) {
        qsizetype n = 0;
        forEachCodePoint(t, [&n](char32_t) { ++n; });
        chars.push_back(n);
        expected += n + 1;
    }
    if (g.size() != expected || p.size() != expected)
        return false;
    const QList<QPointF> advances = face.raw.advancesForGlyphIndexes(g);
    const auto atBaseline = [&](qsizetype k) { return p[k].y() == face.ascent; };
    out->clear();
    qsizetype k = 0; // the space before the word
    for (qsizetype n : chars) {
        Word w;
        // A word counts as plain only if its leading space is the face's space glyph advancing by
        // spaceAdvance, each glyph sits on the baseline and the next position moves by exactly its
        // own advance, and its trailing space is the space glyph; p[at + 1] always exists because
        // of that trailing space.
        bool plain = g[k] == face.space && atBaseline(k) && p[k + 1].x() - p[k].x() == face.spaceAdvance;
        for (qsizetype j = 1; j <= n; ++j) {
            const qsizetype at = k + j;
            plain = plain && atBaseline(at) && p[at + 1].x() - p[at].x() == advances[at].x();
            w.glyphs.push_back(g[at]);
            w.advances.push_back(advances[at].x());
        }
        k += n + 1;
        w.usable = plain && g[k] == face.space && atBaseline(k);
        out->push_back(std::move(w));
    }
    return true;
}

void LineShaper::remember(const QString &text, const Word &w, Face &face)
{
    // Bounded: a list of ten million names in a large script would otherwise keep adding pairs.
    if (face.pairs.size() > kMaxPairs) {
        face.pairs.clear();
        face.chars.clear();
    }
    // Inserting may move the values the recent tables point at.
    face.forgetRecent();
    // Starting and ending with a space records the pairs at the word's edges, which appendWord
    // checks; i indexes the word's glyphs, one per code point as readWords required.
    char32_t before = u' ';
    qsizetype i = 0;
    forEachCodePoint(text, [&](char32_t c) {
        face.chars.insert(c, {w.glyphs[i], w.advances[i]});
        face.pairs.insert(pairKey(before, c));
        before = c;
        ++i;
    });
    face.pairs.insert(pairKey(before, u' '));
}

void LineShaper::learn(const QStringList &texts, int fi)
{
    // Counts learn calls.
    ++m_learnings;
    const QFont font = m_faces[size_t(fi)].first;
    Face &face = m_faces[size_t(fi)].second;
    std::vector<Word> words;
    qreal width = 0;
    // Usually all in one line; when its glyphs do not map one to a character (a ligature
    // somewhere), word by word.
    if (!readWords(texts, face, shapeWhole(' ' + texts.join(' ') + ' ', font, &width), &words)) {
        // Glyphs did not map one per code point across the joined line, so each word gets its own
        // layout; a word that still fails is pushed as a default Word so that words keeps one
        // entry per text.
        words.clear();
        for (const QString &t : texts) {
            std::vector<Word> one;
            if (readWords({t}, face, shapeWhole(' ' + t + ' ', font, &width), &one))
                words.push_back(std::move(one[0]));
            else
                words.push_back(Word());
        }
    }
    // The set of words known not to compose is bounded like the pairs, by clearing it once it
    // grows past kMaxUnusable.
    if (face.unusable.size() > kMaxUnusable)
        face.unusable.clear();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (words[size_t(i)].usable)
            remember(texts[i], words[size_t(i)], face);
        else
            face.unusable.insert(texts[i]);
    }
}

const std::pair<quint32, qreal> *LineShaper::knownChar(const Face &face, char32_t c)
{
    // Recently met characters first: most of a roll is a few dozen characters.
    Face::RecentChar &slot = face.recentChars[c % face.recentChars.size()];
    // The direct-mapped slot at c modulo the table size holds a pointer into face.chars, which is
    // why remember calls forgetRecent before inserting.
    if (slot.c == c && slot.glyph)
        return slot.glyph;
    const auto found = face.chars.constFind(c);
    if (found == face.chars.constEnd())
        return nullptr;
    slot = {c, &found.value()};
    return slot.glyph;
}

bool LineShaper::knownPair(const Face &face, char32_t a, char32_t b)
{
    const quint64 key = pairKey(a, b);
    // Multiplicative hash of the pair key; shifting right by 54 keeps the top 10 bits, a slot from
    // 0 to 1023.
    quint64 &slot = face.recentPairs[(key * 0x9E3779B97F4A7C15ull) >> 54];
    if (slot == key)
        return true;
    if (!face.pairs.contains(key))
        return false;
    slot = key;
    return true;
}

bool LineShaper::appendWord(QStringView word, const Face &face, QList<quint32> *glyphs, QList<QPointF> *positions,
                            qreal *x)
{
    char32_t before = u' ';
    bool known = true;
    forEachCodePoint(word, [&](char32_t c) {
        // After the first unknown character or pair, the rest of the word is skipped; glyphs
        // already appended stay in the lists, and compose does not build a run from them because
        // it does not return Done.
        if (!known)
            return;
        const std::pair<quint32, qreal> *ch = knownChar(face, c);
        known = ch && knownPair(face, before, c);
        if (!known)
            return;
        glyphs->push_back(ch->first);
        positions->push_back(QPointF(*x, face.ascent));
        *x += ch->second;
        before = c;
    });
    // The last character must also be known before a space, matching what remember recorded.
    return known && knownPair(face, before, u' ');
}

LineShaper::Composed LineShaper::compose(const QString &line, const Face &face, ShapedLine *shaped, qreal *width,
                                         QStringList *unknown) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(line.size());
    positions.reserve(line.size());
    // Positions are sums of advances in 64ths of a pixel, as the layout's own: exact in a qreal.
    qreal x = 0;
    bool missing = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n;) {
        // Spaces are placed directly with the face's space glyph; each run of other characters is
        // one word.
        if (line[i] == u' ') {
            glyphs.push_back(face.space);
            positions.push_back(QPointF(x, face.ascent));
            x += face.spaceAdvance;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && line[end] != u' ')
            ++end;
        const QStringView word = QStringView(line).mid(i, end - i);
        if (!appendWord(word, face, &glyphs, &positions, &x)) {
            // Not known yet: learnt with the screen's other new words, unless it is known not
            // to be plain or cannot be.
            if (!unknown || face.unusable.contains(word.toString()) || !plainLeftToRight(word))
                return Composed::Never;
            unknown->push_back(word.toString());
            missing = true;
        }
        i = end;
    }
    // NotYet returns before any run is built, so shaped and width are left as they were for the
    // retry.
    if (missing)
        return Composed::NotYet;
    QGlyphRun run;
    run.setRawFont(face.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    shaped->ascent = face.ascent;
    shaped->runs = {run};
    *width = x;
    return Composed::Done;
}

std::vector<ShapedLine> LineShaper::shape(const QStringList &lines, const QFont &font, qreal *width)
{
    const int fi = faceOf(font);
    std::vector<ShapedLine> out(size_t(lines.size()));
    std::vector<qreal> widths(size_t(lines.size()), 0);
    std::vector<Composed> state(size_t(lines.size()), Composed::Never);
    // Empty lines are skipped and keep Never, as does every line when the face is unusable; all of
    // them are laid out whole below.
    if (m_faces[size_t(fi)].second.usable) {
        QStringList unknown;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            QStringList words;
            state[size_t(i)] =
                compose(lines[i], m_faces[size_t(fi)].second, &out[size_t(i)], &widths[size_t(i)], &words);
            if (state[size_t(i)] == Composed::NotYet)
                unknown += words;
        }
        if (!unknown.isEmpty()) {
            // Duplicates are removed so each new word is laid out once, and the single learn call
            // serves all lines on the screen.
            unknown.removeDuplicates();
            learn(unknown, fi);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (state[size_t(i)] == Composed::NotYet)
                    state[size_t(i)] =
                        compose(lines[i], m_faces[size_t(fi)].second, &out[size_t(i)], &widths[size_t(i)], nullptr);
            }
        }
    }
    *width = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // m_composed and m_whole count the lines on each path; the reported width is the widest
        // line from either path.
        if (state[size_t(i)] == Composed::Done) {
            ++m_composed;
        } else {
            out[size_t(i)] = shapeWhole(lines[i], font, &widths[size_t(i)]);
            ++m_whole;
        }
        *width = qMax(*width, widths[size_t(i)]);
    }
    return out;
}

} // namespace run
