/*
 * Loads the game's tables into one store per engine and answers lookups on them. The table list is
 * read first and gives the sheet names; each sheet is then loaded in that order, so a name's
 * position in the list is its table index. A lookup first turns the index into a sheet, optionally
 * checks the row, and leaves the cell work to DataSheet. Failed index checks are logged here and
 * give an empty result, a null pointer or -1, so callers must be ready for those. Animation events
 * sit in a separate map with no link to the sheets.
 */
#include "game/data/DataManager.h"

#include <memory>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Resources.h"
#include "game/data/TextManager.h"

namespace game {

namespace {

// The enum's number is used directly as the table index, so the order of ETABLE must match the
// order of names in the table list.
int Index(ETABLE table) { return static_cast<int>(table); }

// The view borrows the bytes: the vector must outlive it.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

DataManager::DataManager(engine::Engine& engine) : engine_(engine) {}

DataManager& DataManager::Get() { return Get(engine::Engine::Current()); }

DataManager& DataManager::Get(engine::Engine& engine) {
    // The first call for an engine creates its store; later calls find the same one.
    if (DataManager* d = engine.TryService<DataManager>()) return *d;
    return engine.AddService(std::make_unique<DataManager>(engine));
}

engine::Log& DataManager::log() const { return engine_.log(); }

std::string DataManager::CannotFindMessage(int tableIndex, std::string_view id) {
    return "cannot find data - tableIndex:[" + std::to_string(tableIndex) + "], id:[" + std::string(id) +
           "]!!!!!!!!!!!!!!!";
}

// ---- loading ---------------------------------------------------------------------------------------

namespace {

// A packaged file that is there but cannot be read is a broken build: the game stops instead of
// playing without its tables (a missing one is logged and left, as in a partial package).
void FailOnBrokenContent(engine::Engine& e, const std::string& what) {
    if (auto* app = e.TryService<engine::Application>()) app->Fail("broken content: " + what);
}

}  // namespace

void DataManager::LoadTablesInfo() {
    DataManager& d = Get();
    // The flag is set only after the list has been parsed, so a call after a missing or unreadable
    // list tries again.
    if (d.isLoadedTableInfo) return;
    d.m_Table.clear();
    const std::string path(common::kTableListPath);
    engine::Resources* resources = d.engine_.TryService<engine::Resources>();
    // An engine without a resources service is treated like one whose list file is missing.
    const std::optional<std::string> xml = resources != nullptr ? resources->LoadText(path) : std::nullopt;
    if (!xml) {
        d.log().Error("The table list " + path + " is missing; no game data is loaded");
        return;
    }
    try {
        d.m_Table = common::ParseTableListXml(*xml);
    } catch (const std::exception& e) {
        d.log().Error("The table list " + path + " cannot be read: " + e.what());
        d.m_Table.clear();
        FailOnBrokenContent(d.engine_, path + ": " + e.what());
        return;
    }
    d.isLoadedTableInfo = true;
    LoadAllDataTable();
}

void DataManager::LoadAllDataTable() {
    DataManager& d = Get();
    // Expects m_Table to be filled already: the flag below is set even when the list is empty, and
    // later calls then return here.
    if (d.isLoadedAllData) return;
    for (const std::string& name : d.m_Table) {
        DataSheet sheet(&d.log());
        LoadDataSheet(name, name, sheet);
        // The sheet is stored even if loading failed, because position is the table index. If the
        // second of three files is missing, index 1 holds a sheet without rows and the third file
        // still answers to index 2.
        d.m_DataSheet.push_back(std::move(sheet));
    }
    d.isLoadedAllData = true;
}

bool DataManager::LoadDataSheet(std::string_view fileName, std::string_view sheetName, DataSheet& sheet) {
    DataManager& d = Get();
    // Set before reading, so that faults in a sheet the caller made without a log are still
    // reported.
    sheet.SetLog(&d.log());
    const std::string path = std::string(common::kSheetDir) + "/" + std::string(fileName);
    engine::Resources* resources = d.engine_.TryService<engine::Resources>();
    const auto bytes = resources != nullptr ? resources->LoadBytes(path) : std::nullopt;
    if (!bytes) {
        // The name is kept although nothing was read, so later lookup messages can still say which
        // sheet they mean.
        sheet.sheetName = std::string(sheetName);
        d.log().Error("SheetMissing" + std::string(DataSheet::kCaughtText) + std::string(sheetName));
        return false;
    }
    // `bytes` lives until the function returns, which keeps the borrowed view valid during the
    // read. On failure the sheet may still hold the rows read before the fault.
    if (sheet.Read(AsText(*bytes), sheetName)) return true;
    FailOnBrokenContent(d.engine_, path + ": not a readable sheet (see the line above)");
    return false;
}

// Pointers and references into the sheets, as handed out by GetSheet(), GetTable() and GetData(),
// must not be used after this.
void DataManager::Release() { Get().m_DataSheet.clear(); }

// ---- by table index --------------------------------------------------------------------------------

DataSheet* DataManager::Sheet(int tableIndex) {
    // The limit is the number of loaded sheets, not of listed names, so every index is refused
    // until loading has run.
    if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= m_DataSheet.size()) {
        log().Error("Table index:[" + std::to_string(tableIndex) + "] names no loaded sheet");
        return nullptr;
    }
    return &m_DataSheet[static_cast<std::size_t>(tableIndex)];
}

DataSheet* DataManager::SheetWithRow(int tableIndex, std::string_view id) {
    DataSheet* sheet = Sheet(tableIndex);
    if (sheet == nullptr) return nullptr;
    // The row is checked here so that a missing id gives the "cannot find data" line instead of
    // the sheet's own message.
    if (!sheet->dataTable.Contains(id)) {
        log().Error(CannotFindMessage(tableIndex, id));
        return nullptr;
    }
    return sheet;
}

DataSheet* DataManager::GetSheet(int tableIndex) { return Get().Sheet(tableIndex); }

std::string DataManager::GetSheetName(int tableIndex) {
    DataManager& d = Get();
    // Checked against the table list, so a name can be had even when no sheet is loaded.
    if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= d.m_Table.size()) {
        d.log().Error("Table index:[" + std::to_string(tableIndex) + "] is not in the table list");
        return {};
    }
    return d.m_Table[static_cast<std::size_t>(tableIndex)];
}

const DataTable& DataManager::GetTable(int tableIndex) {
    // Static because a reference is returned; failed lookups share this one empty table.
    static const DataTable kEmpty;
    DataSheet* sheet = Get().Sheet(tableIndex);
    return sheet != nullptr ? sheet->dataTable : kEmpty;
}

const DataRow* DataManager::GetData(int tableIndex, std::string_view id) {
    DataSheet* sheet = Get().SheetWithRow(tableIndex, id);
    // A null sheet has already been logged, either for the index or for the missing id.
    return sheet != nullptr ? sheet->GetRow(id) : nullptr;
}

std::string DataManager::GetText(int tableIndex, std::string_view id) {
    DataManager& d = Get();
    DataSheet* sheet = d.Sheet(tableIndex);
    if (sheet == nullptr) return {};
    // Text takes two steps: the row's "txt_id" cell gives a key, and TextManager turns that key
    // into the text. A row that does not exist gives an empty string without a log line; a missing
    // "txt_id" column is logged by the sheet.
    const auto key = sheet->GetValue(id, std::string_view("txt_id"));
    if (!key) return {};
    return TextManager::Get(d.engine_).Text(*key);
}

bool DataManager::Contains(int tableIndex, std::string_view id) {
    DataSheet* sheet = Get().Sheet(tableIndex);
    // A missing id is an ordinary answer here and is not logged; a bad table index still is.
    return sheet != nullptr && sheet->dataTable.Contains(id);
}

std::vector<std::string> DataManager::FindAll(int tableIndex, std::string_view header, std::string_view value) {
    DataSheet* sheet = Get().Sheet(tableIndex);
    if (sheet == nullptr) return {};
    return sheet->FindAll(header, value);
}

// ---- by ETABLE -------------------------------------------------------------------------------------

std::vector<std::string> DataManager::GetKeys(ETABLE table) {
    DataSheet* sheet = GetSheet(Index(table));
    // An empty list can mean a sheet without rows or an index that names no sheet; only the second
    // is logged.
    return sheet != nullptr ? sheet->GetKeys() : std::vector<std::string>{};
}

int DataManager::GetKeyCount(ETABLE table) {
    DataSheet* sheet = GetSheet(Index(table));
    return sheet != nullptr ? sheet->GetKeyCount() : 0;
}

std::vector<std::string> DataManager::GetHeaders(ETABLE table) {
    DataSheet* sheet = GetSheet(Index(table));
    return sheet != nullptr ? sheet->GetHeaders() : std::vector<std::string>{};
}

int DataManager::GetHeaderCount(ETABLE table) {
    DataSheet* sheet = GetSheet(Index(table));
    return sheet != nullptr ? sheet->GetHeaderCount() : 0;
}

bool DataManager::IsThereHeader(ETABLE table, std::string_view header) {
    DataSheet* sheet = GetSheet(Index(table));
    return sheet != nullptr && sheet->IsThereHeader(header);
}

std::optional<std::string> DataManager::GetValue(ETABLE table, std::string_view id, std::string_view header) {
    DataSheet* sheet = GetSheet(Index(table));
    if (sheet == nullptr) return std::nullopt;
    // A missing id gives nullopt quietly, unlike the number and split lookups below, which log it
    // through SheetWithRow().
    return sheet->GetValue(id, header);
}

float DataManager::GetValueAsFloat(ETABLE table, std::string_view id, std::string_view header) {
    DataSheet* sheet = Get().SheetWithRow(Index(table), id);
    // -1 stands for a missing sheet, row or column and for text that is not a number. A cell
    // holding -1 looks the same to the caller.
    return sheet != nullptr ? sheet->GetFloat(id, header) : -1.0f;
}

float DataManager::GeValueAsInt32(ETABLE table, std::string_view id, std::string_view header) {
    DataSheet* sheet = Get().SheetWithRow(Index(table), id);
    // The integer is handed back as a float, which is exact for whole numbers up to 16,777,216 in
    // size.
    return sheet != nullptr ? static_cast<float>(sheet->GetInt32(id, header)) : -1.0f;
}

std::optional<std::vector<std::string>> DataManager::GetValueAsSplit(ETABLE table, std::string_view id,
                                                                     std::string_view header) {
    DataSheet* sheet = Get().SheetWithRow(Index(table), id);
    // nullopt means that there was no cell to split, as opposed to a list made from a cell that
    // exists.
    if (sheet == nullptr) return std::nullopt;
    return sheet->GetSplit(id, header);
}

std::optional<std::string> DataManager::GetValue(ETABLE table, std::string_view id, int headerIndex) {
    DataSheet* sheet = GetSheet(Index(table));
    if (sheet == nullptr) return std::nullopt;
    // With headers id, name, price, index 1 is turned into "price" and the lookup goes on by name;
    // index 2 is past the end and gives nullopt.
    const std::string* header = sheet->HeaderAt(headerIndex);
    if (header == nullptr) return std::nullopt;
    return GetValue(table, id, std::string_view(*header));
}

float DataManager::GetValueAsFloat(ETABLE table, std::string_view id, int headerIndex) {
    DataSheet* sheet = GetSheet(Index(table));
    if (sheet == nullptr) return -1.0f;
    // The column is resolved before the row is checked, so when both are wrong only the header
    // fault is logged.
    const std::string* header = sheet->HeaderAt(headerIndex);
    if (header == nullptr) return -1.0f;
    return GetValueAsFloat(table, id, std::string_view(*header));
}

float DataManager::GeValueAsInt32(ETABLE table, std::string_view id, int headerIndex) {
    DataSheet* sheet = GetSheet(Index(table));
    if (sheet == nullptr) return -1.0f;
    const std::string* header = sheet->HeaderAt(headerIndex);
    if (header == nullptr) return -1.0f;
    // Hands over to the overload by name, which fetches the sheet again and checks the row.
    return GeValueAsInt32(table, id, std::string_view(*header));
}

std::optional<std::vector<std::string>> DataManager::GetValueAsSplit(ETABLE table, std::string_view id,
                                                                     int headerIndex) {
    DataSheet* sheet = GetSheet(Index(table));
    if (sheet == nullptr) return std::nullopt;
    // A bad position is logged by HeaderAt(), so nullopt is returned without a second line.
    const std::string* header = sheet->HeaderAt(headerIndex);
    if (header == nullptr) return std::nullopt;
    return GetValueAsSplit(table, id, std::string_view(*header));
}

// ---- animation events ------------------------------------------------------------------------------

const std::vector<AnimationEventData>* DataManager::GetAnimationEventData(std::string_view id,
                                                                          std::string_view action) {
    DataManager& d = Get();
    auto model = d.m_DataAnimation.find(id);
    if (model == d.m_DataAnimation.end()) return nullptr;
    auto list = model->second.find(action);
    // The pointer leads into the map and is valid only until the model's data is unloaded. An
    // unknown model or action gives nullptr without a log line.
    return list == model->second.end() ? nullptr : &list->second;
}

void DataManager::UnLoadAnimationData(std::string_view id) {
    DataManager& d = Get();
    auto model = d.m_DataAnimation.find(id);
    // Unloading drops the model's actions all at once; an id that is not there is ignored.
    if (model != d.m_DataAnimation.end()) d.m_DataAnimation.erase(model);
}

}  // namespace game
