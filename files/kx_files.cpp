// The files library: files, folders, paths and the data formats kept in files.
