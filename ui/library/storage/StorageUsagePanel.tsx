// Stand-in until the storage panel lands: the settings panel mounts it by this name.
export function StorageUsagePanel({ active }: { active: boolean }) {
  return <div data-storage-usage-panel data-active={active ? 'true' : 'false'} className="py-4 text-sm text-muted-foreground" />;
}
