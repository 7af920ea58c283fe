// The shell-control library; its parts live in the subfolders.
