// The files a drop or a picker gives, as { path, file }: the path relative
// to what was dropped or picked, '/' between folders, so that a dropped or
// picked folder keeps its tree and a loose file's path is its name.

// A drop: folders are walked through their entries where the browser
// gives them (webkitGetAsEntry); otherwise the files alone. Returns
// { files, foldersLost }: foldersLost is true when the browser gave no
// entries though something was dropped, so folders could not be read.
export async function droppedFiles(dataTransfer) {
  const items = [...(dataTransfer?.items ?? [])].filter((i) => i.kind === 'file');
  const entries = items.map((i) => i.webkitGetAsEntry?.() ?? null);
  if (entries.length > 0 && entries.every((e) => e !== null)) {
    const files = [];
    await walk({ isFile: false, createReader: () => listing(entries) }, files);
    return { files, foldersLost: false };
  }
  const files = [...(dataTransfer?.files ?? [])].map((file) => ({ path: file.name, file }));
  return { files, foldersLost: items.length > 0 && entries.some((e) => e === null) && files.length === 0 };
}

// The dropped entries as one folder's listing, for walk.
function listing(entries) {
  let given = false;
  return { readEntries: (done) => done(given ? [] : ((given = true), entries)) };
}

// A picker's files: a folder picker (webkitdirectory) names each file by
// its path below the folder's parent.
export function pickedFiles(fileList) {
  return [...fileList].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
}

// The files below `entry`, in the order the browser lists them; the
// folders of one listing are walked at once.
async function walk(entry, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ path: entry.fullPath.replace(/^\//, ''), file });
    return;
  }
  const reader = entry.createReader();
  const children = [];
  // A directory's entries come in batches until an empty one.
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    children.push(...batch);
  }
  const found = await Promise.all(children.map(async (child) => {
    const below = [];
    await walk(child, below);
    return below;
  }));
  for (const files of found) out.push(...files);
}
