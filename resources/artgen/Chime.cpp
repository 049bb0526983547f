// The win sound: three bell-like notes rising (G5, C6, E6), about 0.6 s, 16-bit mono PCM.
#include "ArtKit.h"

#include <QDataStream>
#include <QtMath>

#include <vector>

namespace Art {
namespace {

const int SampleRate = 44100;
const double Seconds = 0.6;

double bell(double frequency, double t)
{
    if (t < 0)
        return 0;
    // A short attack avoids a click; partials at 2x and the inharmonic 2.76x give the bell colour.
    const double attack = qMin(1.0, t / 0.004);
    const double body = qExp(-t * 7.0);
    const double shimmer = qExp(-t * 14.0);
    return attack * (body * qSin(2 * M_PI * frequency * t) +
                     0.35 * shimmer * qSin(2 * M_PI * 2 * frequency * t) +
                     0.15 * shimmer * qSin(2 * M_PI * 2.76 * frequency * t));
}

} // namespace

QByteArray chimeWav()
{
    const int count = int(SampleRate * Seconds);
    const struct
    {
        double frequency;
        double start;
        double level;
    } notes[] = {{783.99, 0.0, 0.8}, {1046.50, 0.11, 0.8}, {1318.51, 0.22, 1.0}};

    std::vector<double> mix(count, 0.0);
    double peak = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / SampleRate;
        for (const auto &note : notes)
            mix[i] += note.level * bell(note.frequency, t - note.start);
        // The last 40 ms fade to silence so the file ends without a click.
        const double tail = (Seconds - t) / 0.04;
        if (tail < 1)
            mix[i] *= qMax(0.0, tail);
        peak = qMax(peak, qAbs(mix[i]));
    }

    QByteArray samples;
    QDataStream sampleStream(&samples, QIODevice::WriteOnly);
    sampleStream.setByteOrder(QDataStream::LittleEndian);
    for (double value : mix)
        sampleStream << qint16(qRound(value / peak * 0.7 * 32767));

    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 channels = 1;
    const quint16 bits = 16;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << quint32(SampleRate)
        << quint32(SampleRate * channels * bits / 8) << quint16(channels * bits / 8) << bits;
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), samples.size());
    return wav;
}

} // namespace Art
