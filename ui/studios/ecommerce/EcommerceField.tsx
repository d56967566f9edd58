import { Input } from 'antd';
import { memo } from 'react';

export interface EcommerceFieldProps {
  label: string;
  value: string;
  onChange(text: string): void;
  placeholder?: string;
  area?: boolean;
}

const areaRows = { minRows: 2, maxRows: 5 };

export const EcommerceField = memo(function EcommerceField({ label, value, onChange, placeholder, area }: EcommerceFieldProps) {
  return (
    <label className="flex min-w-0 flex-col gap-1">
      <span className="text-xs text-muted-foreground">{label}</span>
      {area ? (
        <Input.TextArea aria-label={label} value={value} placeholder={placeholder} autoSize={areaRows} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <Input aria-label={label} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </label>
  );
});
