// Services of module types that are not built yet, as the measurement
// engine calls them. The module type that owns each deletes its definition
// here when it is built.
