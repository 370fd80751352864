// Builds a SQLite database file from a SQL seed file: mkdb <seed.sql> <out.db>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdb seed.sql out.db\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkdb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // Removes any old output first, so sqlite3_open creates a new file instead of adding to old
    // tables.
    std::remove(argv[2]);
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: cannot create %s\n", argv[2]);
        return 1;
    }
    char *err = nullptr;
    // Wraps the whole seed in one transaction, so a failing statement leaves nothing half built.
    // The extra ";" ends a last statement that lacks one.
    const std::string sql = "BEGIN;" + ss.str() + ";COMMIT;";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: %s\n", err ? err : "failed");
        sqlite3_free(err);
        sqlite3_close(db);
        // Also deletes the partial file on failure.
        std::remove(argv[2]);
        return 1;
    }
    sqlite3_close(db);
    return 0;
}
