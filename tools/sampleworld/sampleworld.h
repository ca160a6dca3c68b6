#pragma once

#include <QString>

// Writes a sample world for trying the editor without the game: a maps folder
// of terrain tiles for the cells around (20, 18) at levels 0 and 1, and a
// route database over them. Outputs that are already there are kept unless
// forced, so running it again is cheap; a tile of another pixel size counts
// as missing.
class SampleWorld
{
public:
    static constexpr int FirstColumn = 18;
    static constexpr int LastColumn = 22;
    static constexpr int FirstRow = 16;
    static constexpr int LastRow = 20;
    static constexpr int Levels = 2;

    struct Result
    {
        int tilesWritten = 0;
        int tilesKept = 0;
        bool databaseWritten = false;
        int points = 0;
        int links = 0;
    };

    explicit SampleWorld(const QString& outDir);

    void setTileSize(int pixels) { m_tileSize = pixels; }
    void setSeed(quint32 seed) { m_seed = seed; }
    // Rewrites every output even when it exists.
    void setForce(bool force) { m_force = force; }

    QString mapsDir() const;
    QString databasePath() const;
    // The file of cell (column, row) at the level, in the editor's naming.
    static QString tileFileName(int column, int row, int level);

    bool generate(Result* result, QString* error) const;

private:
    bool writeTiles(Result* result, QString* error) const;
    bool writeDatabase(Result* result, QString* error) const;

    QString m_outDir;
    int m_tileSize = 512;
    quint32 m_seed = 1;
    bool m_force = false;
};
