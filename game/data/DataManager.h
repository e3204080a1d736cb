#pragma once
// The table store: the sheets named in the table list "XML/Tables", loaded once at start from
// the packaged resources, answering lookups by table index, row key and column.
//
// The operations are static and act on the running engine's store (one per engine, created on
// first use), so every test and every game instance has its own.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Tables.h"
#include "game/data/DataSheet.h"

namespace engine {
class Engine;
class Log;
}  // namespace engine

namespace game {

using ETABLE = common::ETABLE;

// One timed animation event.
struct AnimationEventData {
    float Time = 0.0f;
    int Command = 0;
    std::string Param;
};

class DataManager {
public:
    explicit DataManager(engine::Engine& engine);

    // ---- the store's state ----
    std::vector<std::string> m_Table;       // sheet names from the table list, in order
    std::vector<DataSheet> m_DataSheet;     // sheet k is table index k
    std::map<std::string, std::map<std::string, std::vector<AnimationEventData>, std::less<>>, std::less<>>
        m_DataAnimation;
    bool isLoadedTableInfo = false;
    bool isLoadedAllData = false;

    // The running engine's store.
    static DataManager& Get();
    static DataManager& Get(engine::Engine& engine);

    // ---- loading ----
    // Reads the table list and loads every sheet; a second call changes nothing.
    static void LoadTablesInfo();
    static void LoadAllDataTable();
    // Reads "Data/<fileName>" into `sheet`; false when the file is missing or could not be read whole.
    static bool LoadDataSheet(std::string_view fileName, std::string_view sheetName, DataSheet& sheet);
    static void Release();

    // ---- by table index ----
    // nullptr (logged) for an index that names no loaded sheet.
    static DataSheet* GetSheet(int tableIndex);
    static std::string GetSheetName(int tableIndex);
    // The sheet's rows; an empty table for an index that names no loaded sheet.
    static const DataTable& GetTable(int tableIndex);
    // The row, or nullptr after the "cannot find data" line.
    static const DataRow* GetData(int tableIndex, std::string_view id);
    static std::string GetText(int tableIndex, std::string_view id);
    static bool Contains(int tableIndex, std::string_view id);
    static std::vector<std::string> FindAll(int tableIndex, std::string_view header, std::string_view value);

    // ---- by ETABLE ----
    static std::vector<std::string> GetKeys(ETABLE table);
    static int GetKeyCount(ETABLE table);
    static std::vector<std::string> GetHeaders(ETABLE table);
    static int GetHeaderCount(ETABLE table);
    static bool IsThereHeader(ETABLE table, std::string_view header);

    static std::optional<std::string> GetValue(ETABLE table, std::string_view id, std::string_view header);
    static float GetValueAsFloat(ETABLE table, std::string_view id, std::string_view header);
    static float GeValueAsInt32(ETABLE table, std::string_view id, std::string_view header);
    static std::optional<std::vector<std::string>> GetValueAsSplit(ETABLE table, std::string_view id,
                                                                   std::string_view header);
    // Column by position: index i is header position i + 1.
    static std::optional<std::string> GetValue(ETABLE table, std::string_view id, int headerIndex);
    static float GetValueAsFloat(ETABLE table, std::string_view id, int headerIndex);
    static float GeValueAsInt32(ETABLE table, std::string_view id, int headerIndex);
    static std::optional<std::vector<std::string>> GetValueAsSplit(ETABLE table, std::string_view id,
                                                                   int headerIndex);

    // ---- animation events ----
    static const std::vector<AnimationEventData>* GetAnimationEventData(std::string_view id, std::string_view action);
    static void UnLoadAnimationData(std::string_view id);

    // "cannot find data - tableIndex:[k], id:[id]!!!!!!!!!!!!!!!"
    static std::string CannotFindMessage(int tableIndex, std::string_view id);

private:
    engine::Log& log() const;
    DataSheet* Sheet(int tableIndex);
    // The sheet when the id is in it; otherwise nullptr after the "cannot find data" line.
    DataSheet* SheetWithRow(int tableIndex, std::string_view id);

    engine::Engine& engine_;
};

}  // namespace game
