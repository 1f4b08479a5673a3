// The page's version, the same as the program's (CMake project version and web/package.json).
export const PAGE_VERSION = "0.5.14";
