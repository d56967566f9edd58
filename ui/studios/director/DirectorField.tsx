import { Input, Select } from 'antd';
import { memo } from 'react';

export interface DirectorFieldProps {
  label: string;
  value: string;
  onChange(text: string): void;
  placeholder?: string;
  area?: boolean;
  select?: boolean;
  options?: readonly string[];
}

const areaRows = { minRows: 2, maxRows: 5 };

export const DirectorField = memo(function DirectorField({ label, value, onChange, placeholder, area, select, options = [] }: DirectorFieldProps) {
  return (
    <label className="flex min-w-0 flex-col gap-1">
      <span className="text-xs text-muted-foreground">{label}</span>
      {select ? (
        <Select aria-label={label} value={value} onChange={onChange} options={options.map((o) => ({ value: o, label: o }))} />
      ) : area ? (
        <Input.TextArea aria-label={label} value={value} placeholder={placeholder} autoSize={areaRows} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <Input aria-label={label} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </label>
  );
});
