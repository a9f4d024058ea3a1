// The files a drop or a picker gives, as { path, source }: the path relative
// to what was dropped or picked, '/' between folders, so that a dropped or
// picked folder keeps its tree and a loose file's path is its name. A
// source reads its file when first asked (bytesOf), once: a drop of a
// thousand songs lists its paths at once, and each file is opened and read
// only when its song converts.

// A file's bytes, read once however often asked.
function sourceOf(open) {
  let reading = null;
  return { read: () => (reading ??= open().then(async (file) => new Uint8Array(await file.arrayBuffer()))) };
}

// A given file's bytes: { path, bytes } as it stands, { path, source } read.
export async function bytesOf(given) {
  return given.bytes ?? given.source.read();
}

// A drop: folders are walked through their handles where the browser
// gives them (getAsFileSystemHandle: opening a thousand files through them
// takes a tenth of the time of entries), else through their entries
// (webkitGetAsEntry), else the files alone. Both are asked for before the
// first wait: the drop's items are gone after it. Returns { files,
// foldersLost }: foldersLost is true when the browser gave no entries
// though something was dropped, so folders could not be read.
export async function droppedFiles(dataTransfer) {
  const items = [...(dataTransfer?.items ?? [])].filter((i) => i.kind === 'file');
  const handles = items.map((i) => i.getAsFileSystemHandle?.() ?? null);
  const entries = items.map((i) => i.webkitGetAsEntry?.() ?? null);
  const loose = [...(dataTransfer?.files ?? [])];
  if (handles.length > 0 && handles.every((h) => h !== null)) {
    // A drop made by a script gives no handles (undefined).
    const roots = await Promise.all(handles.map((h) => h.then((root) => root ?? null, () => null)));
    // A handle that cannot be listed leaves the entries to try.
    const found = roots.every((h) => h !== null) ? await Promise.all(roots.map((root) => walkHandle(root, root.name))).catch(() => null) : null;
    if (found) return { files: found.flat(), foldersLost: false };
  }
  if (entries.length > 0 && entries.every((e) => e !== null)) {
    const files = [];
    await walk({ isFile: false, createReader: () => listing(entries) }, files);
    return { files, foldersLost: false };
  }
  const files = loose.map((file) => ({ path: file.name, source: sourceOf(async () => file) }));
  return { files, foldersLost: items.length > 0 && entries.some((e) => e === null) && files.length === 0 };
}

// The files below a handle, as walk gives them; `path` is the handle's own.
async function walkHandle(handle, path) {
  if (handle.kind === 'file') return [{ path, source: sourceOf(() => handle.getFile()) }];
  const children = [];
  for await (const child of handle.values()) children.push(child);
  const found = await Promise.all(children.map((child) => walkHandle(child, `${path}/${child.name}`)));
  return found.flat();
}

// The dropped entries as one folder's listing, for walk.
function listing(entries) {
  let given = false;
  return { readEntries: (done) => done(given ? [] : ((given = true), entries)) };
}

// A picker's files: a folder picker (webkitdirectory) names each file by
// its path below the folder's parent.
export function pickedFiles(fileList) {
  return [...fileList].map((file) => ({ path: file.webkitRelativePath || file.name, source: sourceOf(async () => file) }));
}

// The files below `entry`, in the order the browser lists them; the
// folders of one listing are walked at once. Opening a file is left to its
// source: it took most of the walk's time.
async function walk(entry, out) {
  if (entry.isFile) {
    const open = () => new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ path: entry.fullPath.replace(/^\//, ''), source: sourceOf(open) });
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
