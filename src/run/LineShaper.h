#pragma once
// Lines of raised text put together from characters whose glyphs are known.
//
// A roll tick shows a new screen of names, and shaping every line anew with QTextLayout costs a
// good part of a tick when a screen holds a hundred names. Most names are set with their
// glyphs' own advances: no kerning, no ligatures, no marks, one glyph per character. Words not
// met before are shaped together, with QTextLayout, in one line with a space on each side of
// every word; a word whose every glyph, the space after it included, stands at its own advance
// from the one before is plain, and its characters' glyphs and advances are kept, with each pair
// of neighbours (spaces included) it showed. A line whose words are made only of kept characters
// in kept pairs is then put together without shaping: kerning and ligatures act on neighbour
// pairs, and every pair was seen set plainly. Any other line (kerned, right-to-left, tabs,
// format characters, a second font) is shaped whole as before. The glyphs and positions are the
// same either way.
#include "run/RaisedText.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace run
{

class LineShaper
{
public:
    LineShaper() = default;

    // Each line (no line break in it) shaped as a QTextLayout line at (0, 0) without wrapping;
    // `width` is the widest line's horizontal advance.
    std::vector<ShapedLine> shape(const QStringList &lines, const QFont &font, qreal *width);

    // One line, always with QTextLayout.
    static ShapedLine shapeWhole(const QString &line, const QFont &font, qreal *width);

    // Lines put together from known characters, and lines shaped whole, since construction.
    qint64 composedLines() const { return m_composed; }
    qint64 wholeLines() const { return m_whole; }
    // Times new words were shaped to learn them.
    qint64 learnings() const { return m_learnings; }

private:
    // Bounds on what a face keeps: a list of ten million names in a large script would otherwise
    // keep adding pairs. Past them the face starts learning again.
    static constexpr qsizetype kMaxPairs = 1 << 18;
    static constexpr qsizetype kMaxUnusable = 4096;

    struct Face {
        bool usable = false;
        QRawFont raw;
        quint32 space = 0;
        qreal spaceAdvance = 0;
        qreal ascent = 0;
        // What plain words have shown: each character's glyph and advance, and the neighbour
        // pairs (spaces included) set at plain advances.
        QHash<char32_t, std::pair<quint32, qreal>> chars;
        QSet<quint64> pairs;
        // Words that shaping showed not to be plain (kerned, ligatures, another font).
        QSet<QString> unusable;
        // The characters and pairs met last, looked at before the tables; emptied whenever
        // the tables change.
        struct RecentChar {
            char32_t c = 0;
            const std::pair<quint32, qreal> *glyph = nullptr;
        };
        mutable std::array<RecentChar, 256> recentChars{};
        mutable std::array<quint64, 1024> recentPairs{}; // no pair of plain characters is 0
        void forgetRecent()
        {
            recentChars.fill({});
            recentPairs.fill(0);
        }
    };
    static quint64 pairKey(char32_t a, char32_t b) { return quint64(a) << 32 | b; }
    struct Word {
        bool usable = false;
        QList<quint32> glyphs;
        QList<qreal> advances;
    };
    enum class Composed { Done, NotYet, Never };

    int faceOf(const QFont &font);
    // Shapes `texts`, each between spaces, and keeps what the plain ones show.
    void learn(const QStringList &texts, int face);
    // Reads the words out of a shaped line " w1 w2 ... wn "; false when its glyphs do not map
    // one to a character.
    bool readWords(const QStringList &texts, const Face &face, const ShapedLine &shaped, std::vector<Word> *out) const;
    static void remember(const QString &text, const Word &w, Face &face);
    static const std::pair<quint32, qreal> *knownChar(const Face &face, char32_t c);
    static bool knownPair(const Face &face, char32_t a, char32_t b);
    static bool appendWord(QStringView word, const Face &face, QList<quint32> *glyphs, QList<QPointF> *positions,
                           qreal *x);
    // The line from known characters; NotYet with its unknown words added to `unknown`.
    Composed compose(const QString &line, const Face &face, ShapedLine *shaped, qreal *width,
                     QStringList *unknown) const;

    std::vector<std::pair<QFont, Face>> m_faces;
    qint64 m_composed = 0;
    qint64 m_whole = 0;
    qint64 m_learnings = 0;
};

// True when `line` can be put together from words: left-to-right text without tabs, controls,
// format characters or combining marks.
bool plainLeftToRight(QStringView line);

} // namespace run
