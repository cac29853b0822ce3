// Keeps a library target valid while its room is still empty.
