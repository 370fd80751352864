#pragma once
// Lines of raised text shaped from words whose glyphs are known.
//
// A roll tick shows a new screen of names, and shaping every line anew with QTextLayout costs a
// good part of a tick when a screen holds a hundred names. A line of a roll screen is names and
// spaces, and most names are set with their glyphs' own advances: no kerning, no ligatures, no
// marks, one glyph per character. Such a word is a run of glyph indexes and advances that can be
// placed anywhere on a line, so it is kept, and a line made only of such words and spaces is put
// together from them. Words not yet known are shaped together, with QTextLayout, in one line
// with a space on each side of every word, and kept only when that shaping shows every glyph,
// the space after the word included, at its own advance from the one before. Any other line
// (kerned, right-to-left, tabs, format characters, a second font) is shaped whole as before. The
// glyphs and positions are the same either way.
#include "run/RaisedText.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <list>
#include <vector>

namespace run
{

class LineShaper
{
public:
    explicit LineShaper(qsizetype maxWords = 8192) : m_maxWords(maxWords) {}

    // Each line (no line break in it) shaped as a QTextLayout line at (0, 0) without wrapping;
    // `width` is the widest line's horizontal advance.
    std::vector<ShapedLine> shape(const QStringList &lines, const QFont &font, qreal *width);

    // One line, always with QTextLayout.
    static ShapedLine shapeWhole(const QString &line, const QFont &font, qreal *width);

    qsizetype words() const { return qsizetype(m_words.size()); }
    // Lines put together from words, and lines shaped whole, since construction.
    qint64 composedLines() const { return m_composed; }
    qint64 wholeLines() const { return m_whole; }

private:
    struct Face {
        bool usable = false;
        QRawFont raw;
        quint32 space = 0;
        qreal spaceAdvance = 0;
        qreal ascent = 0;
        // What plain words have shown: each character's glyph and advance, and the neighbour
        // pairs (a space included) set at plain advances.
        QHash<char32_t, std::pair<quint32, qreal>> chars;
        QSet<quint64> pairs;
    };
    static constexpr qsizetype kMaxPairs = 1 << 18;
    static quint64 pairKey(char32_t a, char32_t b) { return quint64(a) << 32 | b; }
    struct Word {
        bool usable = false;
        QList<quint32> glyphs;
        QList<qreal> advances;
        qreal advance = 0;
    };
    struct WordKey {
        QString text;
        int face;
        bool operator==(const WordKey &) const = default;
    };
    friend size_t qHash(const WordKey &k, size_t seed) { return qHashMulti(seed, k.text, k.face); }
    using Words = std::list<std::pair<WordKey, Word>>;

    int faceOf(const QFont &font);
    const Word *find(const WordKey &key);
    void learn(const QStringList &texts, int face);
    bool fromPairs(const QString &text, const Face &face, Word *w) const;
    static void remember(const QString &text, const Word &w, Face &face);
    void keep(const QString &text, int face, Word word);
    bool compose(const QString &line, int face, const Face &f, ShapedLine *shaped, qreal *width);
    // Reads the words out of a shaped line " w1 w2 ... wn "; false when its glyphs do not map
    // one to a character.
    bool readWords(const QStringList &texts, const Face &face, const ShapedLine &shaped, std::vector<Word> *out) const;

    qsizetype m_maxWords;
    std::vector<std::pair<QFont, Face>> m_faces;
    Words m_words; // most recently used first
    QHash<WordKey, Words::iterator> m_index;
    qint64 m_composed = 0;
    qint64 m_whole = 0;
};

// True when `line` can be put together from words: left-to-right text without tabs, controls,
// format characters or combining marks.
bool plainLeftToRight(QStringView line);

} // namespace run
