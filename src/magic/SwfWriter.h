#pragma once
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace magic {

// Writes small uncompressed Flash movies: solid shapes placed, moved and removed frame by frame,
// no scripts. Used to make the animations that ship in the Magic folder and the movies of the
// tests. Coordinates are pixels of the stage.
class SwfWriter {
public:
    explicit SwfWriter(int width = 400, int height = 400, double frameRate = 24.0,
                       const QColor &background = Qt::white);

    // Shape definitions; each returns the character id to place.
    int definePolygon(const QList<QPointF> &points, const QColor &fill);
    int defineRect(const QRectF &rect, const QColor &fill);
    int defineCircle(const QPointF &centre, double radius, const QColor &fill);
    // A star with `spikes` points around `centre`.
    int defineStar(const QPointF &centre, double outer, double inner, int spikes, const QColor &fill);

    // Display list changes of the current frame. alpha 1.0 leaves the colours as defined.
    void place(int depth, int character, const QTransform &matrix = {}, double alpha = 1.0);
    void move(int depth, const QTransform &matrix, double alpha = 1.0);
    void remove(int depth);
    void showFrame();

    int frameCount() const { return m_frames; }
    // The whole file; the writer should not be used afterwards.
    QByteArray finish();

private:
    void tag(int code, const QByteArray &body);
    int defineOutline(const QList<QPointF> &start, const QList<QList<QPointF>> &quadSegments, const QColor &fill);
    void placeObject(bool moveOnly, int depth, int character, const QTransform &matrix, double alpha);

    int m_width;
    int m_height;
    double m_frameRate;
    QByteArray m_tags;
    int m_nextId = 1;
    int m_frames = 0;
};

} // namespace magic
