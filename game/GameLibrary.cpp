// The game library is the union of the subsystem object libraries; this file keeps it
// non-empty while subsystems are still being added.
namespace game {
int LibraryVersion() { return 1; }
}  // namespace game
